// A value the host renders as JSON and a peer sends back is the value that went out: the
// renderer writes the shortest text of each double and the reader must read exactly that double.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "binding/binding_property.h"
#include "binding/json_reader.h"
#include "cell_json/cell_json_renderer.h"
#include "tests/binding/random_tree.h"

namespace Varn {
namespace {

using namespace random_tree;

// JSON has no NaN or infinity (rendered null), no unsigned/signed split for values at or above
// zero, and no bytes (rendered as base64 text).
BindingProperty AsReadFromJson(const BindingProperty& v) {
  BindingProperty out;
  switch (v.GetType()) {
    case BindingPropertyType::Signed:
      if (v.GetSigned() >= 0) {
        out.SetUnsigned(static_cast<uint64_t>(v.GetSigned()));
        return out;
      }
      return v;
    case BindingPropertyType::Float:
      return std::isfinite(v.GetFloat()) ? v : out;
    case BindingPropertyType::Blob:
      return BlobAsText(v);
    default:
      return v;
  }
}

TEST(JsonRoundTripTest, RenderedTreesReadBackEqual) {
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const BindingProperty tree = TreeMaker(seed).Make(4);
    PluginCell cell{};
    BindingProperty::ToBoundary(tree, nullptr, cell);
    const std::string text = RenderCellJson(cell);
    BindingProperty::ReleaseBoundary(cell);
    const BindingResult back = ParseJson(text);
    ASSERT_TRUE(back.IsOk()) << back.ErrorMessage() << "\n" << text;
    EXPECT_TRUE(SameValue(back.value, MapLeaves(tree, AsReadFromJson))) << text;
  }
}

}  // namespace
}  // namespace Varn
