/*
 * Tests BindingProperty, a value tree whose nodes are Empty, scalars, strings, blobs, enums,
 * collections or keyed structures, together with the per-tree arena and the process-wide page pool
 * behind it. Most tests build a tree through the mutating accessors (Field, At, Append and the
 * setters), read it back through const getters, Find, ForEachMember or an Accept walk, and then
 * check the arena's counts of interned strings, pages and blocks. Walk and Keys turn a value into
 * plain string vectors, so expectations can be written as literals, and Make lets table cases
 * supply a filling function. RefusedRegionTest swaps the pool's region source, so its cases rely
 * on SetUp running before them and TearDown restoring the source afterwards.
 */
#include "binding/binding_property.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/binding_arena.h"
#include "binding/binding_page_pool.h"

namespace Varn {
namespace {

using Type = BindingPropertyType;

// Records a walk as one token per visitor call.
class RecordingVisitor : public BindingVisitor {
 public:
  // One token per callback, in call order; tests compare the whole vector against a literal list,
  // so both the order and the count of calls matter.
  std::vector<std::string> events;
  void OnNull() override { events.push_back("null"); }
  void OnBool(bool v) override { events.push_back(v ? "true" : "false"); }
  void OnSigned(int64_t v) override { events.push_back("i" + std::to_string(v)); }
  void OnUnsigned(uint64_t v) override { events.push_back("u" + std::to_string(v)); }
  // std::to_string prints six fixed decimals, so a walked 0.5 would record as f0.500000.
  void OnFloat(double v) override { events.push_back("f" + std::to_string(v)); }
  void OnString(std::string_view t) override { events.push_back("s:" + std::string(t)); }
  void OnBlob(std::span<const uint8_t> b) override {
    events.push_back("blob" + std::to_string(b.size()));
  }
  // Only the enum's value is recorded, not its second field, so two enums that differ only in that
  // field walk alike.
  void OnEnum(BindingEnumValue v) override { events.push_back("e" + std::to_string(v.value)); }
  void OnBeginCollection(size_t n) override { events.push_back("[" + std::to_string(n)); }
  void OnBeginElement(size_t i) override { events.push_back("<" + std::to_string(i)); }
  // The index goes after the bracket here and before it in OnBeginElement, so an element reads as
  // "<0", its own tokens, then "0>".
  void OnEndElement(size_t i) override { events.push_back(std::to_string(i) + ">"); }
  void OnEndCollection() override { events.push_back("]"); }
  void OnBeginStructure(size_t n) override { events.push_back("{" + std::to_string(n)); }
  void OnKey(std::string_view k) override { events.push_back("k:" + std::string(k)); }
  // The key is repeated at the member's end, pairing "k:a" with "/a" around the member's tokens.
  void OnEndMember(std::string_view k) override { events.push_back("/" + std::string(k)); }
  void OnEndStructure() override { events.push_back("}"); }
};

// Runs Accept with a fresh recorder and returns its tokens; an Empty value yields the single token
// "null".
std::vector<std::string> Walk(const BindingProperty& v) {
  RecordingVisitor visitor;
  v.Accept(visitor);
  return visitor.events;
}

// Collects the member keys in the order ForEachMember visits them, which the tests expect to be
// ascending byte order; member values are ignored.
std::vector<std::string> Keys(const BindingProperty& v) {
  std::vector<std::string> keys;
  v.ForEachMember([&](std::string_view key, const BindingProperty&) { keys.emplace_back(key); });
  return keys;
}

// Lets case tables hold capture-free lambdas as plain function pointers: each call builds a
// default value, lets fill shape it, and returns it.
BindingProperty Make(void (*fill)(BindingProperty&)) {
  BindingProperty v;
  fill(v);
  return v;
}

// Stored hashes and type hash codes depend on these exact values; the lengths cover every
// remainder of the four-byte rounds, and the bytes above 0x7f and the zero byte the widening.
TEST(BindingPropertyTest, Fnv1aGivesTheStandardValues) {
  // The static_assert proves Fnv1a can be evaluated in a constant expression, not only at run
  // time.
  static_assert(Fnv1a("foobar") == 0xbf9cf968u);
  struct Case {
    std::string text;
    uint32_t hash;
  };
  // The eight-byte case is built with an explicit length, so its embedded zero byte is hashed
  // instead of ending the literal.
  const Case cases[] = {
      {"", 0x811c9dc5u},
      {"a", 0xe40c292cu},
      {"abc", 0x1a47e90bu},
      {"abcd", 0xce3479bdu},
      {"abcde", 0x749bcf08u},
      {"foobar", 0xbf9cf968u},
      {"205705993", 0x28a36053u},
      {std::string("\xc3\xa9t\xe9\xff\x80\0z", 8), 0x2c4782efu},
      {"seatCategories", 0xbcade1b4u},
  };
  for (const Case& c : cases) {
    // The trace shows the raw text, so a failing case can be told apart even when it holds bytes
    // above 0x7f.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Fnv1a(c.text), c.hash);
  }
}

// A default value owns no arena until something needs one, and TypeName answers an empty string
// for an out-of-range code such as 10 rather than failing.
TEST(BindingPropertyTest, DefaultValueIsEmpty) {
  BindingProperty v;
  EXPECT_EQ(v.GetType(), Type::Empty);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(v.Size(), 0u);
  EXPECT_TRUE(v.IsNullOrDefault());
  EXPECT_STREQ(BindingProperty::TypeName(v.GetType()), "empty");
  EXPECT_EQ(v.GetArena(), nullptr);
  EXPECT_STREQ(BindingProperty::TypeName(static_cast<Type>(10)), "");
  EXPECT_STREQ(BindingProperty::TypeName(Type::Structure), "structure");
}

// Size counts one for each scalar, bytes for strings and blobs (the text "h\xc3\xa9" is three
// bytes), and elements or members for containers. Defaultness holds for zero, false, -0.0, empty
// text, empty blob and empty containers, but not for NaN.
TEST(BindingPropertyTest, SizeAndDefaultnessByKind) {
  struct Case {
    const char* name;
    void (*fill)(BindingProperty&);
    Type type;
    size_t size;
    bool nullOrDefault;
  };
  const Case cases[] = {
      {"false", [](BindingProperty& v) { v.SetBool(false); }, Type::Bool, 1, true},
      {"true", [](BindingProperty& v) { v.SetBool(true); }, Type::Bool, 1, false},
      {"signed 0", [](BindingProperty& v) { v.SetSigned(0); }, Type::Signed, 1, true},
      {"signed -1", [](BindingProperty& v) { v.SetSigned(-1); }, Type::Signed, 1, false},
      {"unsigned 0", [](BindingProperty& v) { v.SetUnsigned(0); }, Type::Unsigned, 1, true},
      {"float -0", [](BindingProperty& v) { v.SetFloat(-0.0); }, Type::Float, 1, true},
      {"float nan", [](BindingProperty& v) { v.SetFloat(NAN); }, Type::Float, 1, false},
      {"float 0.5", [](BindingProperty& v) { v.SetFloat(0.5); }, Type::Float, 1, false},
      {"empty string", [](BindingProperty& v) { v.SetString(""); }, Type::String, 0, true},
      {"string", [](BindingProperty& v) { v.SetString("h\xc3\xa9"); }, Type::String, 3, false},
      {"empty blob", [](BindingProperty& v) { v.SetBlob(std::vector<uint8_t>{}); }, Type::Blob, 0,
       true},
      {"blob",
       [](BindingProperty& v) {
         v.SetBlob(std::vector<uint8_t>{0, 0});
       },
       Type::Blob, 2, false},
      {"enum 0",
       [](BindingProperty& v) {
         // Only the enum's value decides defaultness here; the second field is 77 in both enum
         // cases.
         v.SetEnum({0, 77});
       },
       Type::Enum, 1, true},
      {"enum 3",
       [](BindingProperty& v) {
         v.SetEnum({3, 77});
       },
       Type::Enum, 1, false},
      {"empty collection", [](BindingProperty& v) { v.MakeCollection(); }, Type::Collection, 0,
       true},
      {"collection", [](BindingProperty& v) { v.At(2); }, Type::Collection, 3, false},
      {"empty structure", [](BindingProperty& v) { v.MakeStructure(); }, Type::Structure, 0, true},
      {"structure", [](BindingProperty& v) { v.Field("a"); }, Type::Structure, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingProperty v = Make(c.fill);
    EXPECT_EQ(v.GetType(), c.type);
    EXPECT_EQ(v.Size(), c.size);
    EXPECT_EQ(v.IsNullOrDefault(), c.nullOrDefault);
  }
}

// A getter of another kind returns the caller's default unchanged; no shown getter converts
// between signed and unsigned or parses text, even for the small values 5 and -5.
TEST(BindingPropertyTest, GettersReturnTheDefaultForOtherKinds) {
  BindingProperty s;
  s.SetString("text");
  BindingProperty i;
  i.SetSigned(-5);
  BindingProperty u;
  u.SetUnsigned(5);
  const std::vector<uint8_t> fallback{9};
  for (const BindingProperty* v : {&s, &i, &u}) {
    SCOPED_TRACE(BindingProperty::TypeName(v->GetType()));
    EXPECT_TRUE(v->GetBool(true));
    EXPECT_EQ(v->GetFloat(2.5), 2.5);
    // The fallback span is returned as given, so its single byte shows up as size 1.
    EXPECT_EQ(v->GetBlob(fallback).size(), 1u);
    EXPECT_EQ(v->GetEnum({4, 1}), (BindingEnumValue{4, 1}));
  }
  EXPECT_EQ(i.GetUnsigned(42), 42u);
  EXPECT_EQ(u.GetSigned(42), 42);
  EXPECT_EQ(s.GetSigned(42), 42);
  EXPECT_EQ(i.GetString("dflt"), "dflt");
  EXPECT_EQ(s.GetString("dflt"), "text");
}

// GetInteger, unlike GetSigned, accepts all three numeric kinds. Unsigned bits are reinterpreted
// (all ones becomes -1), floats truncate toward zero and clamp to the int64 range, and NaN or any
// non-number yields the default.
TEST(BindingPropertyTest, GetIntegerConvertsNumbers) {
  struct Case {
    const char* name;
    void (*fill)(BindingProperty&);
    int64_t expected;
  };
  const Case cases[] = {
      {"signed", [](BindingProperty& v) { v.SetSigned(-7); }, -7},
      {"unsigned pattern", [](BindingProperty& v) { v.SetUnsigned(~uint64_t{0}); }, -1},
      {"float truncates up", [](BindingProperty& v) { v.SetFloat(-2.9); }, -2},
      {"float truncates down", [](BindingProperty& v) { v.SetFloat(2.9); }, 2},
      {"float too big saturates", [](BindingProperty& v) { v.SetFloat(1e300); },
       std::numeric_limits<int64_t>::max()},
      {"float too small saturates", [](BindingProperty& v) { v.SetFloat(-1e300); },
       std::numeric_limits<int64_t>::min()},
      {"nan gives the default", [](BindingProperty& v) { v.SetFloat(NAN); }, 99},
      {"string gives the default", [](BindingProperty& v) { v.SetString("12"); }, 99},
      {"bool gives the default", [](BindingProperty& v) { v.SetBool(true); }, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 99 is the default, so any case expecting 99 shows that a conversion was refused.
    EXPECT_EQ(Make(c.fill).GetInteger(99), c.expected);
  }
}

// The const At never grows a value; the mutable one grows a collection to index + 1 and fills the
// gap with Empty elements.
TEST(BindingPropertyTest, AtGrowsOnlyTheMutableForm) {
  BindingProperty v;
  const BindingProperty& view = v;
  // The const overload hands back an Empty value for any missing index and leaves v untouched,
  // even when v is not a collection.
  EXPECT_TRUE(view.At(5).IsEmpty());
  EXPECT_TRUE(v.IsEmpty());  // const access changed nothing
  // Mutable At(5) turns the Empty value into a six-element collection in which indices 0 to 4 stay
  // Empty.
  v.At(5).SetSigned(1);
  EXPECT_EQ(v.GetType(), Type::Collection);
  EXPECT_EQ(v.Size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(view.At(i).IsEmpty());
  EXPECT_EQ(view.At(5).GetSigned(), 1);
  EXPECT_TRUE(view.At(6).IsEmpty());
  // Append adds at index Size(), here index 6.
  v.Append().SetString("x");
  EXPECT_EQ(view.At(6).GetString(), "x");
}

// Small element storage lives in the arena's pools and larger storage on the heap; growing
// across that line, copying and resetting must keep every element and return every block.
TEST(BindingPropertyTest, CollectionsKeepTheirElementsWhateverTheirSize) {
  struct Case {
    const char* name;
    size_t reserve;  // 0: grown by Append alone
    size_t count;
  };
  const Case cases[] = {
      {"one", 0, 1},
      {"three", 0, 3},
      {"four", 0, 4},
      {"nine", 0, 9},
      {"reserved three", 3, 3},
      {"reserved one, grown", 1, 5},
      {"reserved four", 4, 4},
      {"reserved two, grown", 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Keeping the list as a member tests element storage inside a tree, not at its root.
    BindingProperty tree;
    BindingProperty& list = tree.Field("list");
    list.MakeCollection();
    list.Reserve(c.reserve);
    for (size_t i = 0; i < c.count; ++i) {
      BindingProperty& element = list.Append();
      // Elements alternate between interned text and nested structures, so growth must move both
      // plain and owning elements intact.
      if (i % 2 == 0) {
        element.SetString("s" + std::to_string(i));
      } else {
        element.Field("n").SetSigned(static_cast<int64_t>(i));
      }
    }
    ASSERT_EQ(list.Size(), c.count);
    for (size_t i = 0; i < c.count; ++i) {
      if (i % 2 == 0) {
        EXPECT_EQ(list.At(i).GetString(), "s" + std::to_string(i));
      } else {
        EXPECT_EQ(list.At(i).Find("n").GetSigned(), static_cast<int64_t>(i));
      }
    }
    // The copy compares equal yet has its own storage; the append below must leave the original at
    // c.count elements.
    BindingProperty copy(tree);
    EXPECT_TRUE(copy == tree);
    copy.Field("list").Append().SetBool(true);  // the copy grows on its own
    EXPECT_EQ(tree.Find("list").Size(), c.count);

    // Both the original and the copy must end with zero strings, zero pages and no used block of
    // any probed size once reset.
    for (BindingProperty* v : {&tree, &copy}) {
      v->Reset();
      EXPECT_EQ(v->GetArena()->StringCount(), 0u);
      EXPECT_EQ(v->GetArena()->PagesHeld(), 0u);
      // Block sizes are probed in steps of four from 4 to 72; a block still in use at any of these
      // sizes makes the test fail.
      for (size_t size = 4; size <= 72; size += 4) {
        EXPECT_EQ(v->GetArena()->UsedBlocks(size), 0u) << size;
      }
    }
  }
}

// Member keys walk in plain byte order: a prefix comes before its extensions and an embedded zero
// byte counts as an ordinary byte.
TEST(BindingPropertyTest, MembersWalkInByteOrderOfKeys) {
  struct Case {
    std::vector<std::string> inserted;
    std::vector<std::string> walked;
  };
  const Case cases[] = {
      {{"b", "a", "B"}, {"B", "a", "b"}},
      {{"ab", "a", "", "abc"}, {"", "a", "ab", "abc"}},
      // Bytes above 0x7f sort after ASCII, as unsigned bytes.
      {{"\xc3\xa9", "z", "\x01"}, {"\x01", "z", "\xc3\xa9"}},
      {{std::string("a\0b", 3), "a"}, {"a", std::string("a\0b", 3)}},
      // Long keys that differ only past their first eight bytes, and in any byte of a word.
      {{"abcdefgh\xffz", "abcdefgh\x01z", "abcdefghi", "abcdefgh",
        "\x80"
        "bcdefgh",
        "abcdefgg"},
       {"abcdefgg", "abcdefgh", "abcdefgh\x01z", "abcdefghi", "abcdefgh\xffz",
        "\x80"
        "bcdefgh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inserted.front());
    BindingProperty v;
    // Each key is stored as its own value, so Find can check that every key still maps to its own
    // member after reordering.
    for (const std::string& key : c.inserted) v.Field(key).SetString(key);
    EXPECT_EQ(Keys(v), c.walked);
    for (const std::string& key : c.inserted) EXPECT_EQ(v.Find(key).GetString(), key);
  }
}

// Field on an existing key returns a reference to the same member and adds nothing. For a missing
// key, TryFind answers nullptr while Find answers an Empty value.
TEST(BindingPropertyTest, FieldReturnsTheSameMemberForTheSameName) {
  BindingProperty v;
  BindingProperty& first = v.Field("x");
  first.SetSigned(3);
  BindingProperty& second = v.Field(std::string("x"));
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(v.Size(), 1u);
  EXPECT_EQ(v.Find("x").GetSigned(), 3);
  EXPECT_TRUE(v.Find("y").IsEmpty());
  EXPECT_EQ(v.TryFind("y"), nullptr);
  EXPECT_EQ(v.TryFind("x"), &first);
}

// Interning a text in a tree does not make it a key: Find on a collection, or on a structure that
// lacks the key, finds nothing.
TEST(BindingPropertyTest, FindOnOtherKindsFindsNothing) {
  BindingProperty v;
  v.At(0).SetString("x");  // "x" is interned but this is no structure
  EXPECT_EQ(v.TryFind("x"), nullptr);
  EXPECT_TRUE(v.Find("x").IsEmpty());
  BindingProperty other;
  other.Field("other-key");
  EXPECT_EQ(other.TryFind("x"), nullptr);  // never interned in this tree
}

// Members arriving in ascending order are only chained until a lookup or an out-of-order key
// needs the tree; every mix of the two must keep one member per key, in order, findable.
// A step "+k" calls Field("k") and counts the call in the member; "?k" looks "k" up.
TEST(BindingPropertyTest, AscendingAndMixedInsertionsKeepOneMemberPerKey) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool copyFirst;  // run the steps after "+m" on a copy of a structure holding only "m"
  };
  const Case cases[] = {
      {"ascending", {"+a", "+b", "+c", "?a", "?c", "?b"}, false},
      {"repeat of the last key", {"+a", "+b", "+b", "+c", "+c"}, false},
      {"repeat of an earlier key", {"+a", "+b", "+c", "+a", "+b", "+d"}, false},
      {"smaller key after ascending ones", {"+b", "+d", "+a", "+c", "+e", "+a"}, false},
      {"ascending after a lookup", {"+a", "+c", "?c", "+d", "+e", "+b", "+e"}, false},
      {"lookup of a missing key first", {"?x", "+a", "?x", "+b", "+x", "+c"}, false},
      {"empty key", {"+", "+a", "+", "?a"}, false},
      {"copy: at the end", {"+n", "+o", "+m", "+p"}, true},
      {"copy: before and after", {"+a", "+z", "+m", "+b"}, true},
      {"copy: lookup then append", {"?m", "+n", "+n", "+a"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingProperty source;
    std::map<std::string, int64_t> expected;
    if (c.copyFirst) {
      source.Field("m").SetSigned(1);
      expected["m"] = 1;
    }
    // v starts as a copy of source: an Empty copy when copyFirst is false, otherwise a structure
    // holding m = 1, so the steps run against a copied member set.
    BindingProperty v(source);
    // Made a structure first, so a "?" step before any "+" step looks up an existing but empty
    // structure.
    if (!c.copyFirst) v.MakeStructure();
    for (const std::string& step : c.steps) {
      const std::string key = step.substr(1);
      if (step[0] == '+') {
        BindingProperty& member = v.Field(key);
        // Each Field call increments the member it got back. If a repeated key created a second
        // member, the calls would be split between the two, and the count would fall below the
        // model's.
        member.SetSigned(member.GetSigned() + 1);
        ++expected[key];
      } else {
        // A missing key reads 0 through GetSigned's default, matching a key the model has not
        // seen.
        EXPECT_EQ(v.Find(key).GetSigned(), expected.count(key) ? expected[key] : 0) << key;
      }
    }
    std::vector<std::string> keys;
    // std::map walks these ASCII keys in the same order the structure must, so the collected list
    // doubles as the expected walk.
    for (const auto& [key, count] : expected) {
      keys.push_back(key);
      EXPECT_EQ(v.Find(key).GetSigned(), count) << key;
    }
    EXPECT_EQ(Keys(v), keys);
    EXPECT_EQ(v.Size(), expected.size());
  }
}

// Destroying a whole tree frees its blocks and strings at once and only walks it for what lies
// outside the arena; nothing may be leaked (the sanitizer build checks the heap) and every page
// must be back with the page pool.
TEST(BindingPropertyTest, DestroyingATreeHandsBackEverything) {
  BindingPagePool& pool = BindingPagePool::Instance();
  // The pool is shared by the whole process, so the test compares against the count it starts
  // with, not against zero.
  const size_t pages_before = pool.PagesInUse();
  const std::string long_text(100, 'x');  // held on the heap, not inside the string
  const std::vector<uint8_t> bytes(300, 7);
  const auto fill = [&](BindingProperty& v) {
    for (int i = 0; i < 400; ++i) {
      BindingProperty& item = v.Field("item" + std::to_string(i));
      item.Field("name").SetString(long_text + std::to_string(i));
      item.Field("blob").SetBlob(bytes);
      item.Field("kind").SetEnum({i, 5});
      BindingProperty& list = item.Field("list");
      for (int j = 0; j < 40; ++j) list.Append().SetSigned(j);  // storage beyond the pools
      list.Append().SetBlob(bytes);
      // A string three levels below a collection element reaches a structure inside a collection
      // inside a structure.
      list.Append().Field("deep").At(2).SetString(long_text);
    }
  };
  {
    BindingProperty tree;
    fill(tree);
    // While the tree lives it holds pages beyond the starting count.
    EXPECT_GT(pool.PagesInUse(), pages_before);
    // The copy and the subtree copy each have their own arena; all three values are destroyed at
    // the end of the block.
    BindingProperty copy(tree);
    BindingProperty part(tree.Find("item7"));
  }
  // Once all three are gone, every page they held is back with the pool.
  EXPECT_EQ(pool.PagesInUse(), pages_before);
  {
    // A collection at the root, and a tree emptied before it goes.
    BindingProperty tree;
    // The whole fill hangs below element 0, so destruction starts from a collection root.
    fill(tree.Append());
    tree.Append().SetBlob(bytes);
    BindingProperty emptied;
    fill(emptied);
    // Reset before destruction must leave nothing for the destructor to hand back twice.
    emptied.Reset();
  }
  EXPECT_EQ(pool.PagesInUse(), pages_before);
}

TEST(BindingPropertyTest, LargeStructuresBuiltInAnyOrderStayFindable) {
  BindingProperty v;
  constexpr int kCount = 20000;
  for (int i = 0; i < kCount; ++i) {
    // 7919 is odd and not a multiple of 5, while 20000 is 2^5·5^4, so i*7919 mod 20000 hits each k
    // exactly once. The product stays below 1.6e8, which fits an int.
    const int k = (i * 7919) % kCount;  // a permutation of 0..kCount-1
    v.Field("key" + std::to_string(k)).SetSigned(k);
  }
  ASSERT_EQ(v.Size(), static_cast<size_t>(kCount));
  for (int k = 0; k < kCount; k += 97) {
    EXPECT_EQ(v.Find("key" + std::to_string(k)).GetSigned(-1), k);
  }
  std::vector<std::string> keys = Keys(v);
  // std::string compares bytes, so "key10" sorts before "key2", matching the byte order the
  // members walk in.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // A copy rebuilds the member tree from the ordered members; it must stay searchable and
  // accept further members anywhere.
  BindingProperty copy(v);
  for (int k = 0; k < kCount; k += 89) {
    EXPECT_EQ(copy.Find("key" + std::to_string(k)).GetSigned(-1), k);
  }
  // 500 keys greater than every existing one are added after the copy, appending to the rebuilt
  // tree.
  for (int k = kCount; k < kCount + 500; ++k) copy.Field("key" + std::to_string(k)).SetSigned(k);
  for (int k = 0; k < kCount + 500; k += 83) {
    EXPECT_EQ(copy.Find("key" + std::to_string(k)).GetSigned(-1), k);
  }
  EXPECT_EQ(copy.Size(), static_cast<size_t>(kCount + 500));
  keys = Keys(copy);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// Make* keeps the contents when the kind already matches. Switching kind leaves an empty
// container: the structure's member "a" is gone after MakeCollection, and the two elements are
// gone after MakeStructure.
TEST(BindingPropertyTest, MakeKindKeepsOnlyTheSameKind) {
  BindingProperty s;
  s.Field("a").SetSigned(1);
  s.MakeStructure();
  EXPECT_EQ(s.Find("a").GetSigned(), 1);
  s.MakeCollection();
  EXPECT_EQ(s.GetType(), Type::Collection);
  EXPECT_EQ(s.Size(), 0u);
  // At(1) grows the now-empty collection to two elements, which the next MakeCollection must keep.
  s.At(1);
  s.MakeCollection();
  EXPECT_EQ(s.Size(), 2u);
  s.MakeStructure();
  EXPECT_EQ(s.Size(), 0u);
}

// Equality is deep and needs the same kind: blob and string, or signed and unsigned, never match.
// NaN never equals itself, 0.0 equals -0.0, enums compare both fields, and structures compare by
// key whatever the insertion order.
TEST(BindingPropertyTest, Equality) {
  auto blob = [](std::vector<uint8_t> bytes) {
    BindingProperty v;
    v.SetBlob(std::move(bytes));
    return v;
  };
  auto text = [](std::string_view t) {
    BindingProperty v;
    v.SetString(t);
    return v;
  };
  auto number = [](double d) {
    BindingProperty v;
    v.SetFloat(d);
    return v;
  };
  auto enumerator = [](int32_t value, uint32_t hash) {
    BindingProperty v;
    v.SetEnum({value, hash});
    return v;
  };
  auto structure = [](std::vector<std::pair<std::string, int>> members) {
    BindingProperty v;
    v.MakeStructure();
    // Each member is a one-element collection, so structure comparison has to recurse into nested
    // containers.
    for (auto& [k, i] : members) v.Field(k).At(0).SetSigned(i);
    return v;
  };
  BindingProperty signed_one;
  signed_one.SetSigned(1);
  BindingProperty unsigned_one;
  unsigned_one.SetUnsigned(1);
  struct Case {
    const char* name;
    BindingProperty a;
    BindingProperty b;
    bool equal;
  };
  const Case cases[] = {
      {"empties", BindingProperty(), BindingProperty(), true},
      {"equal blobs of two trees", blob({1, 2, 3}), blob({1, 2, 3}), true},
      {"blob vs string of the same bytes", blob({'a', 'b'}), text("ab"), false},
      {"blobs of other bytes", blob({1, 2}), blob({1, 3}), false},
      {"strings", text("same"), text("same"), true},
      {"other strings", text("same"), text("Same"), false},
      {"empty string vs empty value", text(""), BindingProperty(), false},
      {"nan", number(NAN), number(NAN), false},
      {"zero and minus zero", number(0.0), number(-0.0), true},
      {"signed vs unsigned", signed_one, unsigned_one, false},
      {"enums", enumerator(1, 5), enumerator(1, 5), true},
      {"enums of other types", enumerator(1, 5), enumerator(1, 6), false},
      {"structures", structure({{"a", 1}, {"b", 2}}), structure({{"b", 2}, {"a", 1}}), true},
      {"structure member differs", structure({{"a", 1}}), structure({{"a", 2}}), false},
      {"structure key differs", structure({{"a", 1}}), structure({{"c", 1}}), false},
      {"structure sizes differ", structure({{"a", 1}}), structure({{"a", 1}, {"b", 1}}), false},
      {"empty structure vs empty collection", structure({}),
       Make([](BindingProperty& v) { v.MakeCollection(); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    // Each case is checked both ways round, so operator== must be symmetric.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
  BindingProperty nan = number(NAN);
  // Comparing a NaN value with itself is still false, so equality takes no shortcut on identity.
  EXPECT_FALSE(nan == nan);
}

// Each tree's arena keeps one record per distinct text, and RefCount counts every value and key
// that uses it.
TEST(BindingPropertyTest, InternedStringsAreCountedPerTree) {
  BindingProperty tree;
  // The first At call grows the collection; all 1000 elements then share a single record.
  for (int i = 0; i < 1000; ++i) tree.At(i).SetString("shared text");
  const BindingArena* arena = tree.GetArena();
  ASSERT_NE(arena, nullptr);
  EXPECT_EQ(arena->StringCount(), 1u);
  EXPECT_EQ(arena->RefCount("shared text"), 1000u);

  // Keys and string values share one record.
  tree.At(0).Field("shared text").SetString("other");
  EXPECT_EQ(arena->RefCount("shared text"), 1000u);  // one value gone, one key added
  EXPECT_EQ(arena->RefCount("other"), 1u);

  tree.At(1).SetSigned(5);  // a setter releases the old string
  EXPECT_EQ(arena->RefCount("shared text"), 999u);
  // Resetting every element drops the count to zero, and the record is removed with it.
  for (int i = 0; i < 1000; ++i) tree.At(i).Reset();
  EXPECT_EQ(arena->StringCount(), 0u);
  EXPECT_EQ(arena->RefCount("shared text"), 0u);

  // The empty text is never interned.
  tree.At(0).SetString("");
  // Even used as a key, the empty text creates no record.
  tree.At(1).Field("");
  EXPECT_EQ(arena->StringCount(), 0u);
}

// The decoders' setters: only a text new to the tree is checked, and a refused one changes
// nothing. Enough texts to pass the arena's cache threshold, and members enough to be kept as a
// search tree, so that each way to find a text is taken.
TEST(BindingPropertyTest, CheckedSettersCheckNewTextsOnlyAndRefuseWithoutChange) {
  // static, so the capture-free lambda can reach it without capturing anything.
  static std::vector<std::string> checked;
  const BindingProperty::TextCheck accept = [](std::string_view text) {
    checked.emplace_back(text);
    // A text is accepted unless it contains '!'.
    return text.find('!') == std::string_view::npos;
  };
  BindingProperty tree;
  for (int i = 0; i < 300; ++i) {
    // i % 150 repeats each text once, so its second use is already in the tree and is not checked
    // again.
    const std::string text = "text " + std::to_string(i % 150);
    ASSERT_TRUE(tree.At(i).SetString(text, accept));
    // Descending keys: the members leave the sorted chain for a tree.
    BindingProperty* member = tree.At(300).Field("key " + std::to_string(999 - i % 150), accept);
    ASSERT_NE(member, nullptr);
  }
  EXPECT_EQ(checked.size(), 300u);  // 150 values and 150 keys, each once
  // A snapshot taken before the refused calls; equality with it afterwards shows nothing changed.
  const BindingProperty before = tree;
  const size_t strings = tree.GetArena()->StringCount();
  checked.clear();
  // A refused SetString returns false, and a refused Field returns nullptr.
  EXPECT_FALSE(tree.At(0).SetString("bad!", accept));
  EXPECT_EQ(tree.At(300).Field("bad!", accept), nullptr);
  BindingProperty lone;
  EXPECT_EQ(lone.Field("bad!", accept), nullptr);  // an Empty value stays Empty
  EXPECT_TRUE(lone.IsEmpty());
  EXPECT_EQ(tree.At(0).GetString(), "text 0");
  EXPECT_EQ(tree, before);
  EXPECT_EQ(tree.GetArena()->StringCount(), strings);
  // "bad!" is checked on every attempt, since a refused text never enters the tree and so stays
  // new.
  EXPECT_EQ(checked.size(), 3u);
}

// A decoder's long texts are held outside the set, unhashed, beside interned twins of the same
// text: they read, compare, copy and count as interned ones do, and a key of the same text is
// still looked up. Trees with and without the arena's cache of recent texts.
TEST(BindingPropertyTest, LongDecodedStringsActAsInterned) {
  // Accepts every text, so the checked setters take the decoder path without refusing.
  const BindingProperty::TextCheck accept = [](std::string_view) { return true; };
  const auto long_text = [](int i) {
    return "https://example.org/a/long/enough/path/" + std::to_string(i) + "/end";
  };
  // Only 400 repeats texts, because i % 50 wraps after 50; 3 stays below any repeat.
  for (const int count : {3, 400}) {
    SCOPED_TRACE(count);
    BindingProperty tree;
    tree.At(count + 1).MakeStructure();  // no growth from here on invalidates the references
    for (int i = 0; i < count; ++i) {
      // Set through the checked setter, so these are held as decoded long texts.
      ASSERT_TRUE(tree.At(i).SetString(long_text(i % 50), accept));
    }
    // Interned twins: set without a check, and as keys.
    BindingProperty& twins = tree.At(count);
    // The same texts set without a check are interned, giving twins to compare against.
    for (int i = 0; i < 50; ++i) twins.At(i).SetString(long_text(i));
    BindingProperty& keys = tree.At(count + 1);
    // Repeated keys land on the same member, so the structure ends with min(count, 50) members.
    for (int i = 0; i < count; ++i) ASSERT_NE(keys.Field(long_text(i % 50), accept), nullptr);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(tree.At(i).GetString(), long_text(i % 50));
      // Equality is checked both ways between a decoded text and its interned twin, and against a
      // neighbouring text that must differ.
      ASSERT_EQ(tree.At(i), twins.At(i % 50));
      ASSERT_EQ(twins.At(i % 50), tree.At(i));
      ASSERT_FALSE(tree.At(i) == twins.At((i + 1) % 50));
      ASSERT_NE(keys.TryFind(long_text(i % 50)), nullptr);
    }
    EXPECT_EQ(keys.Size(), static_cast<size_t>(std::min(count, 50)));

    BindingProperty copy(tree);
    EXPECT_EQ(copy, tree);
    BindingProperty other;
    other.SetString(long_text(0));
    // Assigning over an existing string replaces it with the decoded text of element 0.
    other = tree.At(0);
    EXPECT_EQ(other, twins.At(0));

    // For i = 49 the new text is text 50, one never used before, so both replaced and fresh long
    // texts are released by the reset.
    for (int i = 0; i < count; ++i) ASSERT_TRUE(tree.At(i).SetString(long_text(i + 1), accept));
    tree.Reset();
    EXPECT_EQ(tree.GetArena()->StringCount(), 0u);
    copy.Reset();
    EXPECT_EQ(copy.GetArena()->StringCount(), 0u);
    EXPECT_EQ(copy.GetArena()->PagesHeld(), 0u);
  }
}

// Texts come and go in any order while the set grows past its cache threshold: every value
// keeps its text, and counts and the number of records follow a plain model. Texts share
// heads, tails and lengths, so they also meet in the cache and in the set's buckets.
TEST(BindingPropertyTest, InternedStringsStayExactUnderChurn) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) {
    const std::string n = std::to_string(i);
    // Three shapes cycle with i % 3: short texts, texts that share a head and tail, and texts that
    // share a 60-byte head.
    texts.push_back(i % 3 == 0   ? "k" + n
                    : i % 3 == 1 ? "https://example.org/" + n + "/end"
                                 : std::string(60, 'a') + n + "z");
  }
  // A fixed seed makes every run take the same steps.
  std::mt19937 random(7);
  BindingProperty tree;
  std::vector<int> held(3000, -1);  // which text each element holds, -1 for none
  // Expected reference count per text index; entries are erased at zero, so the map's size is the
  // expected number of records.
  std::map<int, uint32_t> model;
  for (int round = 0; round < 40; ++round) {
    for (int step = 0; step < 2000; ++step) {
      const size_t slot = random() % held.size();
      // The slot's old text is released in the model first, whichever action follows.
      if (held[slot] >= 0 && --model[held[slot]] == 0) model.erase(held[slot]);
      // About one step in three resets the slot; the rest set a text.
      if (random() % 3 == 0) {
        tree.At(slot).Reset();
        held[slot] = -1;
      } else {
        // The first 20 rounds draw from all 1500 texts; later rounds use only the first 200, so
        // records are freed and reused.
        const int text = static_cast<int>(random() % (round < 20 ? texts.size() : 200));
        tree.At(slot).SetString(texts[text]);
        held[slot] = text;
        ++model[text];
      }
    }
    SCOPED_TRACE(round);
    const BindingArena* arena = tree.GetArena();
    // One record per distinct text still held, with counts matching the model exactly.
    ASSERT_EQ(arena->StringCount(), model.size());
    for (const auto& [text, count] : model) ASSERT_EQ(arena->RefCount(texts[text]), count);
    for (size_t i = 0; i < held.size(); ++i) {
      if (held[i] >= 0) {
        ASSERT_EQ(tree.At(i).GetString(), texts[held[i]]);
      }
    }
  }
}

TEST(BindingPropertyTest, SettersMayTakeTheirArgumentFromTheValueItself) {
  BindingProperty v;
  v.SetString("abcdefghijklmnopqrstuvwxyz");
  // The argument views the value's own text, so this passes only if the new text is taken before
  // the old one is released; afterwards one record remains.
  v.SetString(v.GetString().substr(1));
  EXPECT_EQ(v.GetString(), "bcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(v.GetArena()->StringCount(), 1u);
  v.SetBlob(std::vector<uint8_t>{1, 2, 3});
  // The same holds for a blob: the subspan points into the blob being replaced.
  v.SetBlob(v.GetBlob().subspan(1));
  EXPECT_EQ(v.GetBlob().size(), 2u);
  EXPECT_EQ(v.GetBlob()[0], 2);
}

// A copy lives in a fresh arena and interns its texts there, starting each count at one.
TEST(BindingPropertyTest, CopiesAreDeepAndInternAnew) {
  BindingProperty a;
  a.Field("name").SetString("value");
  a.Field("list").At(1).SetBlob(std::vector<uint8_t>{7});
  a.Field("e").SetEnum({2, 9});
  BindingProperty b(a);
  EXPECT_TRUE(a == b);
  EXPECT_NE(a.GetArena(), b.GetArena());
  EXPECT_EQ(b.GetArena()->RefCount("value"), 1u);
  b.Field("name").SetString("changed");
  EXPECT_EQ(a.Find("name").GetString(), "value");
  EXPECT_FALSE(a == b);

  // Copying into a member lands in the target's arena.
  BindingProperty c;
  // Assigning into a member copies into the tree that holds it, so c's arena gains its own "value"
  // record.
  c.Field("copy") = a;
  EXPECT_TRUE(c.Find("copy") == a);
  EXPECT_EQ(c.GetArena()->RefCount("value"), 1u);
  // Resetting the source leaves c's copy intact.
  a.Reset();
  EXPECT_EQ(c.Find("copy").Find("name").GetString(), "value");
}

// Moving between root values swaps arenas. Moving out of a member, or into one, copies instead,
// because a member never owns its arena.
TEST(BindingPropertyTest, MoveExchangesArenasOnlyBetweenFreeStandingValues) {
  BindingProperty source;
  source.Field("k").SetString("v");
  const BindingArena* source_arena = source.GetArena();
  BindingProperty target;
  target.SetString("old");
  const BindingArena* target_arena = target.GetArena();
  target = std::move(source);
  EXPECT_EQ(target.GetArena(), source_arena);  // taken over, not copied
  EXPECT_EQ(target.Find("k").GetString(), "v");
  EXPECT_TRUE(source.IsEmpty());
  // The source ends Empty and keeps the target's old arena, which no longer holds any strings.
  EXPECT_EQ(source.GetArena(), target_arena);
  EXPECT_EQ(target_arena->StringCount(), 0u);  // the old payload was released

  // Move construction also takes over the arena and leaves the source Empty.
  BindingProperty constructed(std::move(target));
  EXPECT_EQ(constructed.GetArena(), source_arena);
  EXPECT_TRUE(target.IsEmpty());

  // A member never owns its arena: moving it out copies, and the member ends Empty.
  BindingProperty moved_out(std::move(constructed.Field("k")));
  EXPECT_NE(moved_out.GetArena(), source_arena);
  EXPECT_EQ(moved_out.GetString(), "v");
  EXPECT_TRUE(constructed.Find("k").IsEmpty());
  // The moved-from member stays in the structure as an Empty value, so Size is still 1.
  EXPECT_EQ(constructed.Size(), 1u);

  // Moving into a member copies into the member's tree.
  BindingProperty holder;
  // The moved value is copied into holder's arena and still ends up Empty.
  holder.Field("slot") = std::move(moved_out);
  EXPECT_EQ(holder.Find("slot").GetString(), "v");
  EXPECT_EQ(holder.GetArena()->RefCount("v"), 1u);
  EXPECT_TRUE(moved_out.IsEmpty());
}

TEST(BindingPropertyTest, AssigningAPartOfATreeToTheTree) {
  auto tree = [] {
    BindingProperty v;
    v.Field("data").Field("inner").SetString("x");
    v.Field("data").Field("list").At(2).SetSigned(4);
    v.Field("other").SetBool(true);
    return v;
  };
  {
    SCOPED_TRACE("copy a member over its root");
    BindingProperty v = tree();
    // The expected value is built from a separate tree, since v is overwritten by the assignment.
    BindingProperty expected = tree().Find("data");
    // The source is part of the destination, so it has to be copied before the old contents are
    // torn down.
    v = v.Field("data");
    EXPECT_TRUE(v == expected);
  }
  {
    SCOPED_TRACE("move a member over its root");
    BindingProperty v = tree();
    BindingProperty expected = tree().Find("data");
    v = std::move(v.Field("data"));
    EXPECT_TRUE(v == expected);
  }
  {
    SCOPED_TRACE("copy the root into its own member");
    BindingProperty v = tree();
    BindingProperty expected = tree();
    // The root is copied into its own member: "data" gets the whole old tree while "other" stays.
    v.Field("data") = v;
    EXPECT_TRUE(v.Find("data") == expected);
    EXPECT_TRUE(v.Find("other").GetBool());
  }
  {
    SCOPED_TRACE("self assignment");
    BindingProperty v = tree();
    BindingProperty& alias = v;
    // Self copy and self move through an alias must leave the tree as it was.
    v = alias;
    EXPECT_TRUE(v == tree());
    v = std::move(alias);
    EXPECT_TRUE(v == tree());
  }
}

// Accept visits structure members in key order and collection elements by index; an Empty element
// walks as "null".
TEST(BindingPropertyTest, AcceptWalksInKeyAndIndexOrder) {
  BindingProperty v;
  v.Field("z").At(1).SetBool(true);
  v.Field("a").SetEnum({3, 1});
  v.Field("m").SetBlob(std::vector<uint8_t>{1, 2});
  v.Field("n").SetUnsigned(9);
  v.Field("s").MakeStructure();
  // Five members walk from "a" to "z". Element 0 of "z" is Empty (the null token) and element 1 is
  // true; the empty structure "s" walks as "{0" then "}".
  const std::vector<std::string> expected = {
      "{5", "k:a", "e3", "/a", "k:m",  "blob2", "/m", "k:n",  "u9", "/n", "k:s", "{0", "}",
      "/s", "k:z", "[2", "<0", "null", "0>",    "<1", "true", "1>", "]",  "/z",  "}"};
  EXPECT_EQ(Walk(v), expected);
  EXPECT_EQ(Walk(BindingProperty()), std::vector<std::string>{"null"});
}

// A default BindingResult is ok with no message. Error builds a structure holding only a string
// "error", SetError replaces the whole value, and ErrorMessage reads "error" only when it is a
// string.
TEST(BindingPropertyTest, ErrorResults) {
  BindingResult ok;
  EXPECT_TRUE(ok.IsOk());
  EXPECT_EQ(ok.ErrorMessage(), "");

  BindingResult failed = BindingResult::Error("went wrong");
  EXPECT_FALSE(failed.IsOk());
  EXPECT_EQ(failed.ErrorMessage(), "went wrong");
  EXPECT_EQ(Walk(failed.value),
            (std::vector<std::string>{"{1", "k:error", "s:went wrong", "/error", "}"}));

  BindingResult replaced;
  // At(3) makes a four-element collection, which SetError replaces with a one-member structure.
  replaced.value.At(3).SetSigned(1);
  replaced.SetError("second");
  EXPECT_EQ(replaced.value.Size(), 1u);
  EXPECT_EQ(replaced.ErrorMessage(), "second");

  BindingResult moved(std::move(failed));
  EXPECT_FALSE(moved.IsOk());
  EXPECT_EQ(moved.ErrorMessage(), "went wrong");
  BindingResult copied(moved);
  EXPECT_EQ(copied.ErrorMessage(), "went wrong");

  BindingResult odd;
  // Setting ok directly bypasses SetError, and a non-string "error" yields an empty message.
  odd.ok = false;  // failed, but without a string "error"
  odd.value.Field("error").SetSigned(1);
  EXPECT_EQ(odd.ErrorMessage(), "");
}

TEST(BindingPropertyTest, ReserveRefusesOversizedCollections) {
  BindingProperty v;
  v.MakeCollection();
  // Reserving capacity leaves Size unchanged.
  EXPECT_NO_THROW(v.Reserve(100));
  EXPECT_EQ(v.Size(), 0u);
  EXPECT_THROW(v.Reserve(0x10000000), std::length_error);
  EXPECT_THROW(v.At(0x10000000), std::length_error);
  // Neither the refused Reserve nor the refused At left any elements behind.
  EXPECT_EQ(v.Size(), 0u);
}

// Trees nested far deeper than any machine stack could recurse through.
TEST(BindingPropertyTest, DeepTreesAreDestroyedCopiedComparedAndWalked) {
  constexpr size_t kDepth = 1000000;
  // Counts only containers and the two leaf kinds this chain can hold: Empty (null) and Signed.
  struct Counter : BindingVisitor {
    size_t opened = 0, closed = 0, leaves = 0;
    void OnNull() override { ++leaves; }
    void OnBool(bool) override {}
    void OnSigned(int64_t) override { ++leaves; }
    void OnUnsigned(uint64_t) override {}
    void OnFloat(double) override {}
    void OnString(std::string_view) override {}
    void OnBlob(std::span<const uint8_t>) override {}
    void OnEnum(BindingEnumValue) override {}
    void OnBeginCollection(size_t) override { ++opened; }
    void OnBeginElement(size_t) override {}
    void OnEndElement(size_t) override {}
    void OnEndCollection() override { ++closed; }
    void OnBeginStructure(size_t) override { ++opened; }
    void OnKey(std::string_view) override {}
    void OnEndMember(std::string_view) override {}
    void OnEndStructure() override { ++closed; }
  };
  BindingProperty root;
  BindingProperty* node = &root;
  // Levels alternate between element 0 and member "k", so every level is a container and the chain
  // opens exactly kDepth of them.
  for (size_t i = 0; i < kDepth; ++i) node = (i % 2 == 0) ? &node->At(0) : &node->Field("k");
  node->SetSigned(1);

  BindingProperty copy(root);
  EXPECT_TRUE(copy == root);
  // Changing the leaf in root, not in the copy, shows the copy is independent at full depth.
  node->SetSigned(2);
  EXPECT_FALSE(copy == root);

  Counter counter;
  copy.Accept(counter);
  EXPECT_EQ(counter.opened, kDepth);
  EXPECT_EQ(counter.closed, kDepth);
  // The only leaf is the signed value; no Empty value remains anywhere along the chain.
  EXPECT_EQ(counter.leaves, 1u);

  copy.Reset();
  // Resetting the deep copy returns all its strings and pages.
  EXPECT_EQ(copy.GetArena()->StringCount(), 0u);
  EXPECT_EQ(copy.GetArena()->PagesHeld(), 0u);
}

// Blocks a region source that refuses, installed on the process-wide page pool for one test.
class RefusedRegionTest : public ::testing::Test {
 protected:
  // The installed source returns nullptr for every request but keeps SystemRegions' release
  // function. SetRegionSource returns the source it replaced, which TearDown puts back.
  void SetUp() override {
    previous_ = BindingPagePool::Instance().SetRegionSource(
        {[](size_t) -> void* { return nullptr; }, BindingPagePool::SystemRegions().release});
    // The spares that larger trees left would serve more pages than the cases take.
    BindingPagePool::Instance().SetSpareRegions(BindingPagePool::kDefaultSpareRegions);
  }
  // The saved source goes back so later tests in the process allocate normally.
  void TearDown() override {
    BindingPagePool::Instance().SetRegionSource(previous_);
    BindingPagePool::Instance().SetSpareRegions(BindingPagePool::kSparesFollowUse);
  }
  // Holds the source replaced in SetUp until TearDown restores it.
  BindingPagePool::RegionSource previous_{};
};

// A setter that cannot get memory throws std::bad_alloc and leaves the slot's old value in place.
TEST_F(RefusedRegionTest, ARefusedRegionIsAnAllocationFailureAndKeepsTheOldValue) {
  struct Case {
    const char* name;
    void (*set)(BindingProperty&);
    Type type;
  };
  const Case cases[] = {
      {"blob", [](BindingProperty& v) { v.SetBlob(std::vector<uint8_t>{1}); }, Type::Blob},
      {"enum",
       [](BindingProperty& v) {
         v.SetEnum({1, 1});
       },
       Type::Enum},
      {"collection", [](BindingProperty& v) { v.MakeCollection(); }, Type::Collection},
      {"structure", [](BindingProperty& v) { v.MakeStructure(); }, Type::Structure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingProperty tree;
    tree.Reserve(0);
    bool refused = false;
    // Free pages may remain from earlier trees; the refusal comes once they run out.
    for (size_t i = 0; i < 1000000 && !refused; ++i) {
      BindingProperty& slot = tree.At(i);
      // A known prior value, so a refused change can be shown to have kept it.
      slot.SetSigned(7);
      try {
        c.set(slot);
        ASSERT_EQ(slot.GetType(), c.type);
      } catch (const std::bad_alloc&) {
        refused = true;
        // The slot still holds Signed 7 after the throw, so the failed setter changed nothing.
        EXPECT_EQ(slot.GetType(), Type::Signed);
        EXPECT_EQ(slot.GetSigned(), 7);
      }
    }
    // The refusal has to come within a million slots once the free pages run out.
    EXPECT_TRUE(refused);
  }
}

}  // namespace
}  // namespace Varn
