// Random value trees for the codec round trips, heavy in the numbers codecs get wrong: doubles of
// every finite bit pattern, subnormals, the largest finite, halfway-looking values and the
// 64-bit integer bounds; now and then an infinity or a NaN.
#ifndef ZEK_TESTS_BINDING_RANDOM_TREE_H_
#define ZEK_TESTS_BINDING_RANDOM_TREE_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "binding/base64.h"
#include "binding/binding_property.h"

namespace Varn::random_tree {

// Every choice comes from one 64-bit Mersenne Twister seeded in the constructor, so a seed always
// yields the same trees; Make, Double and Text share that generator, so calling one shifts what
// the others return next.
class TreeMaker {
 public:
  explicit TreeMaker(uint64_t seed) : random_(seed) {}

  // Builds a fresh value through Fill; depth limits how many container levels may nest, since only
  // depth above 0 can pick a collection or structure.
  BindingProperty Make(int depth) {
    BindingProperty v;
    Fill(v, depth);
    return v;
  }

  double Double() {
    // Eight branches with equal odds: three of eight take raw bit patterns, the rest cover
    // subnormals, fixed edges, non-finite values, large whole numbers and short decimals.
    switch (random_() % 8) {
      case 0:
      case 1:
      case 2: {
        // A raw pattern whose exponent bits are all ones is an infinity or NaN; those become 0.5
        // so this branch yields only finite values.
        double d = std::bit_cast<double>(random_());
        return std::isfinite(d) ? d : 0.5;
      }
      case 3:  // subnormals and the smallest normals
        // A pattern below 2^53 has an exponent field of 0 or 1, giving subnormals and the smallest
        // normals; the sign is then drawn separately.
        return std::bit_cast<double>(random_() % (uint64_t{1} << 53)) * (random_() % 2 ? 1 : -1);
      case 4: {
        static const double kEdges[] = {0.0,
                                        -0.0,
                                        0.1,
                                        9007199254740993.0,
                                        9223372036854775808.0,
                                        -9223372036854775808.0,
                                        18446744073709551616.0,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::lowest(),
                                        std::numeric_limits<double>::min(),
                                        std::numeric_limits<double>::denorm_min(),
                                        -std::numeric_limits<double>::denorm_min(),
                                        std::nextafter(1.0, 2.0),
                                        std::nextafter(std::numeric_limits<double>::max(), 0.0)};
        return kEdges[random_() % std::size(kEdges)];
      }
      case 5:
        // Only one draw in eight gives an infinity of random sign; the rest give a quiet NaN.
        return random_() % 8 == 0 ? (random_() % 2 ? HUGE_VAL : -HUGE_VAL)
                                  : std::numeric_limits<double>::quiet_NaN();
      case 6:  // whole numbers near the integer bounds
        // An integer below 2^53 scaled by 2^0 through 2^13 stays whole and reaches just under
        // 2^66, crossing the 64-bit integer bounds.
        return std::ldexp(static_cast<double>(random_() % (uint64_t{1} << 53)),
                          static_cast<int>(random_() % 14));
      default:
        // Thousandths from -1000 to 1000: a draw of 1500000 becomes 500000 / 1000.0 = 500.0.
        return static_cast<double>(static_cast<int64_t>(random_() % 2000001) - 1000000) / 1000.0;
    }
  }

  // Well-formed UTF-8 without NUL: what every reader takes as a key or a string.
  std::string Text() {
    static const char* const kPieces[] = {"a",
                                          "key",
                                          "é",
                                          "\xe2\x80\xa8",
                                          "\xf0\x9f\x98\x80",
                                          "1",
                                          "-7",
                                          "true",
                                          "null",
                                          " ",
                                          "\"",
                                          "\\",
                                          "\n",
                                          ":",
                                          "#"};
    std::string text;
    // Zero to three pieces, so the empty text comes up about one draw in four.
    const int count = static_cast<int>(random_() % 4);
    for (int i = 0; i < count; ++i) text += kPieces[random_() % std::size(kPieces)];
    return text;
  }

 private:
  void Fill(BindingProperty& v, int depth) {
    // At depth 0 only the eight leaf kinds, cases 0 to 7, can come up; above it cases 8 and 9 add
    // collections and structures, one draw in ten each.
    switch (random_() % (depth > 0 ? 10 : 8)) {
      case 0:
        v.Reset();
        break;
      case 1:
        v.SetBool(random_() % 2 == 0);
        break;
      case 2: {
        static const int64_t kEdges[] = {INT64_MIN, INT64_MIN + 1, -1, 0, INT64_MAX};
        v.SetSigned(random_() % 3 == 0 ? kEdges[random_() % std::size(kEdges)]
                                       : static_cast<int64_t>(random_()) >> (random_() % 64));
        break;
      }
      case 3: {
        static const uint64_t kEdges[] = {0, uint64_t{1} << 63, UINT64_MAX - 1, UINT64_MAX};
        v.SetUnsigned(random_() % 3 == 0 ? kEdges[random_() % std::size(kEdges)]
                                         : random_() >> (random_() % 64));
        break;
      }
      case 4:
      case 5:
        v.SetFloat(Double());
        break;
      case 6:
        v.SetString(Text());
        break;
      case 7: {
        // Blobs of 0 to 5 bytes of any value.
        std::vector<uint8_t> bytes(random_() % 6);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_());
        v.SetBlob(std::move(bytes));
        break;
      }
      case 8: {
        v.MakeCollection();
        const int count = static_cast<int>(random_() % 6);
        // Each child gets one less depth, so nesting ends where depth reaches 0.
        for (int i = 0; i < count; ++i) Fill(v.Append(), depth - 1);
        break;
      }
      default: {
        v.MakeStructure();
        const int count = static_cast<int>(random_() % 6);
        // Keys come from Text, so a key may be empty or match an earlier one.
        for (int i = 0; i < count; ++i) Fill(v.Field(Text()), depth - 1);
        break;
      }
    }
  }

  std::mt19937_64 random_;
};

// Whether `v` holds an infinite float anywhere.
inline bool HoldsInfinity(const BindingProperty& v) {
  bool found = v.GetType() == BindingPropertyType::Float && std::isinf(v.GetFloat());
  // The type check sits in the loop condition, so a value that is not a collection runs no
  // iterations.
  for (size_t i = 0; v.GetType() == BindingPropertyType::Collection && i < v.Size(); ++i) {
    found = found || HoldsInfinity(v.At(i));
  }
  v.ForEachMember(
      [&](std::string_view, const BindingProperty& m) { found = found || HoldsInfinity(m); });
  return found;
}

// Equality in which a NaN equals a NaN and a float keeps its sign, so -0.0 and 0.0 differ.
inline bool SameValue(const BindingProperty& a, const BindingProperty& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case BindingPropertyType::Float: {
      const double x = a.GetFloat();
      const double y = b.GetFloat();
      // Comparing bit patterns keeps -0.0 and 0.0 apart; NaNs are matched by isnan first because
      // their bits may differ.
      return (std::isnan(x) && std::isnan(y)) ||
             std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
    }
    case BindingPropertyType::Collection:
      if (a.Size() != b.Size()) return false;
      for (size_t i = 0; i < a.Size(); ++i) {
        if (!SameValue(a.At(i), b.At(i))) return false;
      }
      return true;
    case BindingPropertyType::Structure: {
      if (a.Size() != b.Size()) return false;
      // Once same turns false, the && skips every later comparison; each member of a is looked up
      // in b by key and compared recursively.
      bool same = true;
      a.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        same = same && SameValue(member, b.Find(key));
      });
      return same;
    }
    default:
      // Leaves other than floats use the type's own equality.
      return a == b;
  }
}

// `v` with `leaf` applied to every value that is not a container.
template <class Leaf>
BindingProperty MapLeaves(const BindingProperty& v, const Leaf& leaf) {
  BindingProperty out;
  if (v.GetType() == BindingPropertyType::Collection) {
    out.MakeCollection();
    // Containers are rebuilt with the same order and keys; only leaves go through leaf.
    for (size_t i = 0; i < v.Size(); ++i) out.Append() = MapLeaves(v.At(i), leaf);
  } else if (v.GetType() == BindingPropertyType::Structure) {
    out.MakeStructure();
    v.ForEachMember([&](std::string_view key, const BindingProperty& member) {
      out.Field(key) = MapLeaves(member, leaf);
    });
  } else {
    out = leaf(v);
  }
  return out;
}

// A blob travels as its base64 text through every codec but MessagePack.
inline BindingProperty BlobAsText(const BindingProperty& v) {
  BindingProperty out;
  // Suits MapLeaves as the leaf function when building what a codec that carries blobs as text
  // should give back.
  out.SetString(Base64Encode(v.GetBlob()));
  return out;
}

}  // namespace Varn::random_tree

#endif  // ZEK_TESTS_BINDING_RANDOM_TREE_H_
