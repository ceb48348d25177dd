// The saved text of a preference file, rebuilt from per-category pieces, against a fresh emit of
// the whole root after random sequences of the writes the plugin makes.
#include "settings/preference_text_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "settings/preference_file.h"
#include "tests/binding/random_tree.h"

namespace Varn::Client::Settings {
namespace {

// Category names of every shape a key can take in the text: plain, quoted, empty, and longer
// than a simple key may be (written as "? key").
class Names {
 public:
  explicit Names(uint64_t seed) : random_(seed), trees_(seed + 1) {}
  std::string Next() {
    switch (random_() % 8) {
      case 0:
        return trees_.Text();
      case 1:
        return std::string(130 + random_() % 20, 'k');
      default: {
        char name[32];
        std::snprintf(name, sizeof(name), "category-%04u", static_cast<unsigned>(random_() % 400));
        return name;
      }
    }
  }

 private:
  std::mt19937_64 random_;
  random_tree::TreeMaker trees_;
};

// A tree of any kinds but an infinite float, which no text can hold.
BindingProperty Finite(random_tree::TreeMaker& trees, int depth) {
  return random_tree::MapLeaves(trees.Make(depth), [](const BindingProperty& leaf) {
    BindingProperty out = leaf;
    if (leaf.GetType() == BindingPropertyType::Float && std::isinf(leaf.GetFloat())) {
      out.SetFloat(1.5);
    }
    return out;
  });
}

// One write the plugin makes to a category: a partial write (the schema-version rule and the
// merge), a replace of the data, or a record of any kind stored as loaded from a file.
void Write(BindingProperty& root, const std::string& category, std::mt19937_64& random,
           random_tree::TreeMaker& trees) {
  const int32_t version = static_cast<int32_t>(random() % 3);
  switch (random() % 5) {
    case 0:
    case 1: {
      BindingProperty data = Finite(trees, 3);
      if (random() % 2 == 0) data.MakeStructure();
      (void)ApplyCategoryPatch(root, category, version, data);
      break;
    }
    case 2: {
      BindingProperty& record = root.Field(category);
      record.Field(kSchemaVersionKey).SetSigned(version);
      record.Field(kDataKey) = Finite(trees, 3);
      break;
    }
    case 3:
      root.Field(category) = Finite(trees, 2);
      break;
    default: {
      BindingProperty& data = root.Field(category).Field(kDataKey);
      data.Field("mode").SetEnum(BindingEnumValue{static_cast<int32_t>(random() % 5), 0});
      data.Field("blob").SetBlob(std::vector<uint8_t>(random() % 40, 0xfe));
      break;
    }
  }
}

TEST(PreferenceTextCacheTest, EqualsAFullEmitAfterRandomWrites) {
  struct Case {
    const char* what;
    size_t categories;
    int writes;
    int runs;
  };
  const Case cases[] = {
      {"small files", 5, 40, 60},
      {"a large file", 2000, 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(run);
      std::mt19937_64 random(static_cast<uint64_t>(run) * 7919 + c.categories);
      random_tree::TreeMaker trees(random());
      Names names(random());
      BindingProperty root;
      PreferenceTextCache cache;
      auto load = [&] {
        root = BindingProperty();
        for (size_t i = 0; i < c.categories; ++i) Write(root, names.Next(), random, trees);
        cache.Forget();
      };
      load();
      for (int step = 0; step < c.writes; ++step) {
        SCOPED_TRACE(step);
        const std::string category = names.Next();
        if (random() % 50 == 0) {
          load();
        } else if (random() % 20 == 0) {
          // An infinity fails the text, and the cache must recover once it is written over.
          root.Field(category).Field(kDataKey).Field("far").SetFloat(HUGE_VAL);
          cache.Changed(category);
          ASSERT_EQ(cache.Text(root), "");
          ASSERT_EQ(PreferenceFileText(root), "");
          root.Field(category).Field(kDataKey).Field("far").SetFloat(-0.5);
          cache.Changed(category);
        } else {
          Write(root, category, random, trees);
          cache.Changed(category);
        }
        const std::string expected = PreferenceFileText(root);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(std::string(cache.Text(root)), expected);
      }
    }
  }
}

TEST(PreferenceTextCacheTest, RootsWithoutMembersToKeepApart) {
  PreferenceTextCache cache;
  BindingProperty root;
  root.Field("audio").Field(kDataKey).Field("volume").SetSigned(3);
  EXPECT_EQ(std::string(cache.Text(root)), PreferenceFileText(root));
  const struct {
    const char* what;
    void (*make)(BindingProperty&);
  } cases[] = {
      {"empty", [](BindingProperty& r) { r.Reset(); }},
      {"an empty structure", [](BindingProperty& r) { r.MakeStructure(); }},
      {"a scalar", [](BindingProperty& r) { r.SetString("text"); }},
      {"a collection", [](BindingProperty& r) { r.Append().SetSigned(1); }},
      {"one member again", [](BindingProperty& r) { r.Field("audio").SetBool(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    root = BindingProperty();
    c.make(root);
    cache.Forget();
    EXPECT_EQ(std::string(cache.Text(root)), PreferenceFileText(root));
  }
}

}  // namespace
}  // namespace Varn::Client::Settings
