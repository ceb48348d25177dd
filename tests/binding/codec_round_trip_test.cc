// A value that goes out through a codec and comes back in is the value that went out, up to the
// kinds the codec has, or it is refused where it leaves or where it comes back: never changed on
// the way. MessagePack is written here by a plain encoder, as a peer would write it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "binding/msgpack_reader.h"
#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"
#include "tests/binding/random_tree.h"

namespace Varn {
namespace {

using namespace random_tree;

void Put(std::string& out, uint8_t format, uint64_t value, int bytes) {
  out += static_cast<char>(format);
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

// Each value in its widest form, so every reader path for lengths and numbers is taken.
void Encode(const BindingProperty& v, std::string& out) {
  switch (v.GetType()) {
    case BindingPropertyType::Empty:
      out += '\xc0';
      break;
    case BindingPropertyType::Bool:
      out += v.GetBool(false) ? '\xc3' : '\xc2';
      break;
    case BindingPropertyType::Signed:
      Put(out, 0xd3, static_cast<uint64_t>(v.GetSigned()), 8);
      break;
    case BindingPropertyType::Unsigned:
      Put(out, 0xcf, v.GetUnsigned(), 8);
      break;
    case BindingPropertyType::Float:
      Put(out, 0xcb, std::bit_cast<uint64_t>(v.GetFloat()), 8);
      break;
    case BindingPropertyType::String:
      Put(out, 0xdb, v.Size(), 4);
      out += v.GetString();
      break;
    case BindingPropertyType::Blob: {
      Put(out, 0xc6, v.Size(), 4);
      for (uint8_t b : v.GetBlob()) out += static_cast<char>(b);
      break;
    }
    case BindingPropertyType::Enum:
      Put(out, 0xd3, static_cast<uint64_t>(int64_t{v.GetEnum().value}), 8);
      break;
    case BindingPropertyType::Collection:
      Put(out, 0xdd, v.Size(), 4);
      for (size_t i = 0; i < v.Size(); ++i) Encode(v.At(i), out);
      break;
    case BindingPropertyType::Structure:
      Put(out, 0xdf, v.Size(), 4);
      v.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        Put(out, 0xdb, key.size(), 4);
        out += key;
        Encode(member, out);
      });
      break;
  }
}

// What YAML gives back: whole floats that an integer holds and Signed values at or above zero
// read as integers, a blob as its base64 text.
BindingProperty AsReadFromYaml(const BindingProperty& v) {
  BindingProperty out;
  switch (v.GetType()) {
    case BindingPropertyType::Signed:
      if (v.GetSigned() >= 0) {
        out.SetUnsigned(static_cast<uint64_t>(v.GetSigned()));
        return out;
      }
      return v;
    case BindingPropertyType::Blob:
      return BlobAsText(v);
    case BindingPropertyType::Float: {
      const double d = v.GetFloat();
      constexpr double kTwo63 = 9223372036854775808.0;
      constexpr double kTwo64 = 18446744073709551616.0;
      if (std::isnan(d) || d != std::trunc(d) || d < -kTwo63 || d >= kTwo64) return v;
      if (d < 0) {
        out.SetSigned(static_cast<int64_t>(d));
      } else {
        out.SetUnsigned(static_cast<uint64_t>(d));
      }
      return out;
    }
    default:
      return v;
  }
}

TEST(CodecRoundTripTest, MessagePackOutAndBack) {
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const BindingProperty tree = TreeMaker(seed).Make(4);
    std::string bytes;
    Encode(tree, bytes);
    size_t consumed = 0;
    bool complete = false;
    const BindingResult back = ParseMsgPack(bytes.data(), bytes.size(), &consumed, &complete);
    if (HoldsInfinity(tree)) {
      EXPECT_NE(back.ErrorMessage().find("is infinite."), std::string::npos) << back.ErrorMessage();
      continue;
    }
    ASSERT_TRUE(back.IsOk()) << back.ErrorMessage();
    EXPECT_TRUE(complete);
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_TRUE(SameValue(back.value, tree));
  }
}

TEST(CodecRoundTripTest, YamlOutAndBack) {
  for (uint64_t seed = 0; seed < 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const BindingProperty tree = TreeMaker(seed).Make(4);
    const std::string text = WriteYaml(tree, nullptr, "\r\n");
    if (HoldsInfinity(tree)) {
      EXPECT_EQ(text, "");
      continue;
    }
    const BindingResult back = ParseYaml(text);
    ASSERT_TRUE(back.IsOk()) << back.ErrorMessage() << "\n" << text;
    EXPECT_TRUE(SameValue(back.value, MapLeaves(tree, AsReadFromYaml))) << text;
  }
}

}  // namespace
}  // namespace Varn
