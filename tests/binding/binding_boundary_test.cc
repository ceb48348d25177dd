/*
 * Tests the conversion between BindingProperty trees and the plugin boundary's cells. It covers
 * ToBoundary and FromBoundary round trips, the layout each kind gets, enum naming through a
 * BindingEnumNames, borrowed reference cells, failed conversions and their messages, the one-block
 * ToBoundaryBlock and the BindingBoundaryLoan. Heap statistics are read before and after each
 * conversion to check that every byte allocated is freed and to count allocations. Sample supplies
 * one tree holding every kind, and CellDifference compares two cell trees field by field for the
 * block test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "binding/heap.h"
#include "tests/binding/random_tree.h"

namespace Varn {
namespace {

using Type = BindingPropertyType;

// Names exactly one enumerator, {1, 42}, as "Update" and returns nullptr for every other value.
// The tests expect such a value to become a signed cell holding the enumerator's first member.
class FixedNames : public BindingEnumNames {
 public:
  const char* EnumValueName(BindingEnumValue value) const override {
    return value == BindingEnumValue{1, 42} ? "Update" : nullptr;
  }
};

// Zeroes every byte of the cell, payload included, so a test sets only the fields its kind reads
// and the rest hold no stray pointers.
PluginCell Cell(uint32_t kind) {
  PluginCell cell;
  std::memset(&cell, 0, sizeof cell);
  cell.kind = kind;
  return cell;
}

// Zeroes the whole result so that failed, errorText and value start clear; the tests check all
// three after FromBoundary.
PluginBoundaryResult EmptyResult() {
  PluginBoundaryResult result;
  std::memset(&result, 0, sizeof result);
  return result;
}

// Reads a field of a packed record by value: gtest's macros would bind a reference to it.
template <class T>
T Copy(T value) {
  return value;
}

// Bytes allocated but not yet freed on the accounted heap. A conversion that releases everything
// it took leaves this number unchanged.
uint64_t LiveBytes() {
  const HeapStatistics stats = ReadHeapStatistics();
  return stats.totalBytesAllocated - stats.totalBytesFreed;
}

// One tree with a field of each kind plus the empty variants. Setting only index 2 of "list"
// leaves elements 0 and 1 as empty cells (count 3), and "nothing" is a field created with no
// value.
BindingProperty Sample() {
  BindingProperty v;
  v.Field("bool").SetBool(true);
  v.Field("signed").SetSigned(-3);
  v.Field("unsigned").SetUnsigned(~uint64_t{0});
  v.Field("float").SetFloat(1.5);
  v.Field("string").SetString("text");
  v.Field("empty string").SetString("");
  v.Field("blob").SetBlob(std::vector<uint8_t>{0, 255, 0});
  v.Field("empty blob").SetBlob(std::vector<uint8_t>{});
  v.Field("list").At(2).Field("deep").SetSigned(5);
  v.Field("empty list").MakeCollection();
  v.Field("empty structure").MakeStructure();
  v.Field("nothing");
  return v;
}

TEST(BindingBoundaryTest, EveryKindRoundTrips) {
  const uint64_t live_before = LiveBytes();
  const BindingProperty original = Sample();
  PluginCell cell;
  BindingProperty::ToBoundary(original, nullptr, cell);
  ASSERT_EQ(Copy(cell.kind), PLUGIN_CELL_STRUCTURE);
  // ToBoundary allocates the cells of the tree on the accounted heap, so live bytes stay above the
  // baseline until the release.
  EXPECT_GT(LiveBytes(), live_before);

  PluginBoundaryResult result = EmptyResult();
  BindingProperty back;
  EXPECT_TRUE(BindingProperty::FromBoundary(result, back, cell, "root"));
  EXPECT_EQ(Copy(result.failed), 0);
  EXPECT_EQ(Copy(result.errorText), nullptr);
  EXPECT_TRUE(back == original);

  BindingProperty::ReleaseBoundary(cell);
  EXPECT_EQ(Copy(cell.kind), PLUGIN_CELL_EMPTY);
  // The release returns every byte ToBoundary took and resets the cell to empty.
  EXPECT_EQ(LiveBytes(), live_before);
}

TEST(BindingBoundaryTest, CellsCarryTheLayoutOfTheirKind) {
  BindingProperty v = Sample();
  PluginCell cell;
  BindingProperty::ToBoundary(v, nullptr, cell);
  const PluginStructEntry* entries = cell.payload.structure.entries;
  ASSERT_EQ(Copy(cell.payload.structure.count), v.Size());
  std::vector<std::string> keys;
  for (size_t i = 0; i < cell.payload.structure.count; ++i) {
    keys.emplace_back(Copy(entries[i].key));
    EXPECT_EQ(Copy(entries[i].keyOwned), 1);
  }
  // A structure's keys come out sorted and each is owned by the cell (keyOwned 1). This differs
  // from a loan, whose keys are borrowed.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  // Finds a key's cell by linear search. A missing key fails the test and returns the root cell so
  // the remaining checks can still run.
  auto entry = [&](std::string_view key) -> const PluginCell& {
    for (size_t i = 0; i < cell.payload.structure.count; ++i) {
      if (key == Copy(entries[i].key)) return entries[i].value;
    }
    ADD_FAILURE() << key;
    return cell;
  };
  EXPECT_EQ(Copy(entry("bool").kind), PLUGIN_CELL_BOOL);
  EXPECT_EQ(Copy(entry("signed").payload.i64), -3);
  EXPECT_EQ(Copy(entry("unsigned").kind), PLUGIN_CELL_UNSIGNED);
  EXPECT_EQ(Copy(entry("float").payload.f64), 1.5);
  EXPECT_EQ(Copy(entry("string").kind), PLUGIN_CELL_STRING);
  EXPECT_STREQ(Copy(entry("string").payload.string.text), "text");
  // The length counts the 4 characters of "text", not the terminator.
  EXPECT_EQ(Copy(entry("string").payload.string.length), 4u);
  EXPECT_STREQ(Copy(entry("empty string").payload.string.text), "");
  EXPECT_EQ(Copy(entry("blob").kind), PLUGIN_CELL_BLOB);
  EXPECT_EQ(Copy(entry("blob").payload.blob.length), 3u);
  EXPECT_EQ(Copy(entry("blob").payload.blob.bytes[1]), 255);
  EXPECT_EQ(Copy(entry("list").kind), PLUGIN_CELL_COLLECTION);
  EXPECT_EQ(Copy(entry("list").payload.collection.count), 3u);
  EXPECT_EQ(Copy(entry("list").payload.collection.cells[0].kind), PLUGIN_CELL_EMPTY);
  EXPECT_EQ(Copy(entry("nothing").kind), PLUGIN_CELL_EMPTY);
  BindingProperty::ReleaseBoundary(cell);
}

TEST(BindingBoundaryTest, EnumsBecomeTheirNameWhenKnown) {
  const FixedNames names;
  struct Case {
    const char* name;
    BindingEnumValue value;
    const BindingEnumNames* names;
    uint32_t kind;
    const char* text;
    int64_t number;
  };
  // The name is used only when a registry is given and knows the value. Otherwise the cell holds
  // the enumerator's first member as a signed number: -2 for the unknown one, 1 when no registry
  // is passed.
  const Case cases[] = {
      {"named", {1, 42}, &names, PLUGIN_CELL_STRING, "Update", 0},
      {"unknown enumerator", {-2, 42}, &names, PLUGIN_CELL_SIGNED, nullptr, -2},
      {"no registry", {1, 42}, nullptr, PLUGIN_CELL_SIGNED, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindingProperty v;
    v.SetEnum(c.value);
    PluginCell cell;
    BindingProperty::ToBoundary(v, c.names, cell);
    EXPECT_EQ(Copy(cell.kind), c.kind);
    if (c.text != nullptr) {
      EXPECT_STREQ(Copy(cell.payload.string.text), c.text);
    } else {
      EXPECT_EQ(Copy(cell.payload.i64), c.number);
    }
    BindingProperty::ReleaseBoundary(cell);
  }
}

TEST(BindingBoundaryTest, ReferenceCellsAreReadAndNeverFreed) {
  const char text[] = "borrowed";
  const uint8_t bytes[] = {4, 5};
  PluginCell cells[2] = {Cell(PLUGIN_CELL_STRING_REF), Cell(PLUGIN_CELL_BLOB_REF)};
  cells[0].payload.string.text = text;
  cells[0].payload.string.length = 999;  // the terminator decides, not the length
  cells[1].payload.blob.bytes = bytes;
  cells[1].payload.blob.length = 2;
  PluginCell list = Cell(PLUGIN_CELL_COLLECTION);
  list.payload.collection.cells = cells;
  list.payload.collection.count = 2;

  PluginBoundaryResult result = EmptyResult();
  BindingProperty v;
  ASSERT_TRUE(BindingProperty::FromBoundary(result, v, list, "x"));
  EXPECT_EQ(v.At(0).GetString(), "borrowed");
  EXPECT_EQ(v.At(1).GetBlob().size(), 2u);

  // Releasing reference cells alone frees nothing (the arrays here are not heap-owned).
  const uint64_t live_before = LiveBytes();
  BindingProperty::ReleaseBoundary(cells[0]);
  BindingProperty::ReleaseBoundary(cells[1]);
  EXPECT_EQ(LiveBytes(), live_before);
  // The release still resets a reference cell's kind to empty even though it frees nothing.
  EXPECT_EQ(Copy(cells[0].kind), PLUGIN_CELL_EMPTY);
}

TEST(BindingBoundaryTest, IncompatibleKindsStopTheConversion) {
  struct Case {
    const char* name;
    uint32_t badKind;
    bool nested;
    const char* message;
  };
  // The top-level failure names the argument ("settingsResource") and the nested one names the
  // member key ("second"). Both report an empty kind name for the unknown kind.
  const Case cases[] = {
      {"unknown kind at the top", 11, false,
       "Couldn't assign value to 'settingsResource' of type object because the input is of an "
       "incompatible type ''."},
      {"unknown kind in a member", 0xFFFFFFFFu, true,
       "Couldn't assign value to 'second' of type object because the input is of an "
       "incompatible type ''."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginCell bad = Cell(c.badKind);
    PluginStructEntry entries[3];
    std::memset(static_cast<void*>(entries), 0, sizeof entries);
    entries[0].key = "first";
    entries[0].value = Cell(PLUGIN_CELL_SIGNED);
    entries[0].value.payload.i64 = 1;
    entries[1].key = "second";
    entries[1].value = bad;
    entries[2].key = "third";
    entries[2].value = Cell(PLUGIN_CELL_BOOL);
    PluginCell structure = Cell(PLUGIN_CELL_STRUCTURE);
    structure.payload.structure.entries = entries;
    structure.payload.structure.count = 3;

    PluginBoundaryResult result = EmptyResult();
    BindingProperty prior;
    prior.SetString("prior");
    BindingProperty::ToBoundary(prior, nullptr, result.value);  // dropped on failure
    BindingProperty target;
    EXPECT_FALSE(BindingProperty::FromBoundary(result, target, c.nested ? structure : bad,
                                               "settingsResource"));
    EXPECT_EQ(Copy(result.failed), 1);
    ASSERT_NE(Copy(result.errorText), nullptr);
    EXPECT_STREQ(Copy(result.errorText), c.message);
    EXPECT_EQ(Copy(result.value.kind), PLUGIN_CELL_EMPTY);
    if (c.nested) {
      EXPECT_EQ(target.Find("first").GetSigned(), 1);  // converted before the fault
      EXPECT_TRUE(target.Find("third").IsEmpty());     // never reached
    }
    // The error text is allocated on the accounted heap and belongs to the caller, which must free
    // it.
    HeapFree(result.errorText);
  }
}

// A result whose own cells are being converted: the message names a key and a kind that the
// release on failure frees, so it must be composed first.
TEST(BindingBoundaryTest, AFailureInTheResultsOwnCellsNamesTheCell) {
  BindingProperty sent;
  sent.Field("a").Field("inner");
  PluginBoundaryResult result = EmptyResult();
  BindingProperty::ToBoundary(sent, nullptr, result.value);
  PluginStructEntry& a = result.value.payload.structure.entries[0];
  // Breaks the kind of "inner", the only entry of "a"'s structure, inside the very cells that are
  // then given back as input.
  a.value.payload.structure.entries[0].value.kind = 11;
  BindingProperty target;
  EXPECT_FALSE(BindingProperty::FromBoundary(result, target, result.value, "settingsResource"));
  ASSERT_NE(Copy(result.errorText), nullptr);
  EXPECT_STREQ(Copy(result.errorText),
               "Couldn't assign value to 'inner' of type object because the input is of an "
               "incompatible type ''.");
  EXPECT_EQ(Copy(result.value.kind), PLUGIN_CELL_EMPTY);
  HeapFree(result.errorText);
}

TEST(BindingBoundaryTest, CellKindNames) {
  // Two kinds each map to "string" and two to "blob". Both 0 and 11 map to the empty name that the
  // failure messages above quote.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, ""},      {1, "bool"},       {2, "signed"},     {3, "unsigned"},
      {4, "float"}, {5, "string"},     {6, "string"},     {7, "blob"},
      {8, "blob"},  {9, "collection"}, {10, "structure"}, {11, ""},
  };
  for (const auto& [kind, name] : cases) {
    SCOPED_TRACE(kind);
    EXPECT_STREQ(CellKindName(kind), name);
  }
}

// Where two cell trees differ ("" when they do not): kinds, payloads, texts and bytes, keys and
// their ownership flags. Iterative, as the trees may be deep.
std::string CellDifference(const PluginCell& a, const PluginCell& b) {
  // The pairs still to compare, kept in a vector used as a stack instead of recursion, so trees
  // hundreds of thousands of levels deep cannot overflow the call stack.
  std::vector<std::pair<const PluginCell*, const PluginCell*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Kinds are compared first, so each case below may read that kind's payload member from both
    // cells.
    if (x->kind != y->kind) return "kind " + std::to_string(x->kind);
    switch (x->kind) {
      case PLUGIN_CELL_BOOL:
        if (x->payload.boolean != y->payload.boolean) return "bool";
        break;
      case PLUGIN_CELL_SIGNED:
      // All three numeric kinds are read through the one u64 member, so a float is compared by
      // that member rather than with == on doubles.
      case PLUGIN_CELL_UNSIGNED:
      case PLUGIN_CELL_FLOAT:
        if (x->payload.u64 != y->payload.u64) return "number";
        break;
      case PLUGIN_CELL_STRING:
        // The lengths are compared first, so the memcmp never runs past the shorter text. It then
        // covers length + 1 bytes, which makes the terminators count too.
        if (x->payload.string.length != y->payload.string.length ||
            std::memcmp(x->payload.string.text, y->payload.string.text,
                        x->payload.string.length + 1) != 0) {
          return std::string("string ") + x->payload.string.text;
        }
        break;
      case PLUGIN_CELL_BLOB:
        // The null-ness of the two byte pointers must agree. memcmp runs only for a non-zero
        // length, so an empty blob's pointer is never handed to it.
        if (x->payload.blob.length != y->payload.blob.length ||
            (x->payload.blob.bytes == nullptr) != (y->payload.blob.bytes == nullptr) ||
            (x->payload.blob.length != 0 &&
             std::memcmp(x->payload.blob.bytes, y->payload.blob.bytes, x->payload.blob.length) !=
                 0)) {
          return "blob";
        }
        break;
      case PLUGIN_CELL_COLLECTION:
        if (x->payload.collection.count != y->payload.collection.count ||
            (x->payload.collection.cells == nullptr) != (y->payload.collection.cells == nullptr)) {
          return "collection";
        }
        // Both arrays hold count cells once the checks above pass; their elements are queued to be
        // compared later.
        for (size_t i = 0; i < x->payload.collection.count; ++i) {
          pending.push_back({&x->payload.collection.cells[i], &y->payload.collection.cells[i]});
        }
        break;
      case PLUGIN_CELL_STRUCTURE: {
        const PluginStructEntry* xs = x->payload.structure.entries;
        const PluginStructEntry* ys = y->payload.structure.entries;
        if (x->payload.structure.count != y->payload.structure.count ||
            (xs == nullptr) != (ys == nullptr)) {
          return "structure";
        }
        for (size_t i = 0; i < x->payload.structure.count; ++i) {
          // Keys are compared position by position, not as sets, together with their ownership
          // flags. A block must order and own keys exactly as ToBoundary does.
          if (std::strcmp(xs[i].key, ys[i].key) != 0 || xs[i].keyOwned != ys[i].keyOwned) {
            return std::string("key ") + xs[i].key;
          }
          pending.push_back({&xs[i].value, &ys[i].value});
        }
        break;
      }
      default:
        break;
    }
  }
  return "";
}

// An answer converted in one block must read, to whoever takes it, exactly as the cells of
// ToBoundary do; it takes one block where ToBoundary takes any, and one free gives it all back.
TEST(BindingBoundaryTest, OneBlockHoldsTheCellsOfToBoundary) {
  const FixedNames names;
  std::vector<std::pair<std::string, BindingProperty>> cases;
  // Appends a named case with an empty value and returns that value to be set in place. The
  // reference is used at once, before the next emplace_back can move the vector's elements.
  auto add = [&](std::string name) -> BindingProperty& {
    return cases.emplace_back(std::move(name), BindingProperty()).second;
  };
  add("every kind") = Sample();
  add("nothing");
  add("a number").SetSigned(7);
  add("a string").SetString("text");
  add("an empty string").SetString("");
  add("a blob").SetBlob(std::vector<uint8_t>{1, 2});
  add("an empty blob").SetBlob(std::vector<uint8_t>{});
  add("a named enumerator").SetEnum({1, 42});
  add("an unnamed enumerator in a list").At(1).SetEnum({-2, 42});
  add("an empty list").MakeCollection();
  add("an empty structure").MakeStructure();
  // Twenty random trees of depth 4 from fixed seeds, so any failure repeats on the next run.
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    add("random " + std::to_string(seed)) = random_tree::TreeMaker(seed).Make(4);
  }
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    const HeapStatistics start = ReadHeapStatistics();
    PluginCell expected;
    BindingProperty::ToBoundary(value, &names, expected);
    const HeapStatistics before = ReadHeapStatistics();
    PluginCell cell;
    BindingProperty::ToBoundaryBlock(value, &names, cell);
    const HeapStatistics filled = ReadHeapStatistics();
    // before minus start counts what ToBoundary allocated. A value that needs no allocation there
    // must take no block, and any other value takes exactly one.
    EXPECT_EQ(filled.totalAllocations - before.totalAllocations,
              before.totalAllocations != start.totalAllocations ? 1u : 0u);
    EXPECT_EQ(CellDifference(cell, expected), "");
    BindingProperty::ReleaseBoundaryBlock(cell);
    EXPECT_EQ(Copy(cell.kind), PLUGIN_CELL_EMPTY);
    const HeapStatistics after = ReadHeapStatistics();
    // The block's release frees as many blocks as the block form allocated. Expected is still live
    // at this point, so these counts cover only the block and its release.
    EXPECT_EQ(after.totalFrees - before.totalFrees,
              filled.totalAllocations - before.totalAllocations);
    // Every byte allocated since before (the block alone) has come back.
    EXPECT_EQ(after.totalBytesFreed - before.totalBytesFreed,
              after.totalBytesAllocated - before.totalBytesAllocated);
    BindingProperty::ReleaseBoundary(expected);
  }
}

TEST(BindingBoundaryTest, DeepCellTreesConvertAndRelease) {
  constexpr size_t kDepth = 200000;
  BindingProperty v;
  BindingProperty* node = &v;
  // Alternates list element 0 and field "k" for 200000 levels, so conversion, comparison and
  // release must all cope with that depth.
  for (size_t i = 0; i < kDepth; ++i) node = (i % 2 == 0) ? &node->At(0) : &node->Field("k");
  node->SetString("leaf");
  const uint64_t live_before = LiveBytes();
  PluginCell cell;
  BindingProperty::ToBoundary(v, nullptr, cell);
  PluginBoundaryResult result = EmptyResult();
  BindingProperty back;
  EXPECT_TRUE(BindingProperty::FromBoundary(result, back, cell, "deep"));
  EXPECT_TRUE(back == v);
  BindingProperty::ReleaseBoundary(cell);
  EXPECT_EQ(LiveBytes(), live_before);
  // The cell emptied by the release above is reused for the block form, and back is reset so this
  // second read starts from an empty value.
  BindingProperty::ToBoundaryBlock(v, nullptr, cell);
  back.Reset();
  EXPECT_TRUE(BindingProperty::FromBoundary(result, back, cell, "deep"));
  EXPECT_TRUE(back == v);
  BindingProperty::ReleaseBoundaryBlock(cell);
  EXPECT_EQ(LiveBytes(), live_before);
}

// A loan must read back as the value it lends, take one block of the accounted heap at most and
// give it back, and point into the value rather than copy it.
TEST(BindingBoundaryTest, ALoanReadsBackAsItsValueFromOneBlock) {
  struct Case {
    const char* name;
    BindingProperty value;
  };
  std::vector<Case> cases;
  cases.push_back({"every kind", Sample()});
  cases.push_back({"a scalar", BindingProperty()});
  cases.back().value.SetSigned(7);
  BindingProperty deep;
  BindingProperty* node = &deep;
  for (int i = 0; i < 100000; ++i) node = (i % 2 == 0) ? &node->At(0) : &node->Field("k");
  node->SetString("leaf");
  cases.push_back({"deep", std::move(deep)});
  // A fixed seed makes the random cases the same on every run.
  random_tree::TreeMaker maker(20261213);
  for (int i = 0; i < 20; ++i) cases.push_back({"random", maker.Make(5)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeapStatistics before = ReadHeapStatistics();
    {
      const BindingBoundaryLoan loan(c.value, nullptr);
      // A loan takes one block of the accounted heap at most, and may take none.
      EXPECT_LE(ReadHeapStatistics().totalAllocations - before.totalAllocations, 1u);
      PluginBoundaryResult result = EmptyResult();
      BindingProperty back;
      EXPECT_TRUE(BindingProperty::FromBoundary(result, back, loan.Cell(), "root"));
      // NaN differs from itself under ==; the deep tree is too deep for SameValue's recursion.
      EXPECT_TRUE(back.GetType() == c.value.GetType() &&
                  (std::strcmp(c.name, "random") == 0 ? random_tree::SameValue(back, c.value)
                                                      : back == c.value));
    }
    const HeapStatistics after = ReadHeapStatistics();
    EXPECT_EQ(after.totalBytesAllocated - before.totalBytesAllocated,
              after.totalBytesFreed - before.totalBytesFreed);
  }

  // A loan's cells point into the value: the key is not owned, and the string is a reference cell
  // whose text sits at the same address as the value's own string.
  BindingProperty text;
  text.Field("key").SetString("lent");
  const BindingBoundaryLoan loan(text, nullptr);
  const PluginStructEntry& entry = loan.Cell().payload.structure.entries[0];
  EXPECT_EQ(Copy(entry.keyOwned), 0);
  EXPECT_EQ(Copy(entry.value.kind), PLUGIN_CELL_STRING_REF);
  EXPECT_EQ(Copy(entry.value.payload.string.text), text.Find("key").GetString().data());
  EXPECT_STREQ(Copy(entry.value.payload.string.text), "lent");
  EXPECT_STREQ(Copy(entry.key), "key");
}

TEST(BindingBoundaryTest, ALoanLendsEnumNamesItKnows) {
  const FixedNames names;
  BindingProperty v;
  v.Field("named").SetEnum({1, 42});
  v.Field("unnamed").SetEnum({-2, 42});
  const BindingBoundaryLoan loan(v, &names);
  const PluginStructEntry* entries = loan.Cell().payload.structure.entries;
  // Entries come in key order, "named" before "unnamed". A known enum name is lent as a reference
  // cell, while an unknown enumerator becomes a signed number, as with ToBoundary.
  EXPECT_EQ(Copy(entries[0].value.kind), PLUGIN_CELL_STRING_REF);
  EXPECT_STREQ(Copy(entries[0].value.payload.string.text), "Update");
  EXPECT_EQ(Copy(entries[1].value.kind), PLUGIN_CELL_SIGNED);
  EXPECT_EQ(Copy(entries[1].value.payload.i64), -2);
}

}  // namespace
}  // namespace Varn
