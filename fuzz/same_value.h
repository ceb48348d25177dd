// Equality of value trees down to the bits of their floats, so that NaN equals the same NaN and
// 0.0 differs from -0.0: what a conversion that must give back exactly what it took is held to.
#ifndef ZEK_FUZZ_SAME_VALUE_H_
#define ZEK_FUZZ_SAME_VALUE_H_

#include <bit>
#include <cstdint>
#include <string_view>

#include "binding/binding_property.h"

namespace Varn::Fuzz {

inline bool Same(const BindingProperty& a, const BindingProperty& b) {
  if (a.GetType() != b.GetType()) return false;
  switch (a.GetType()) {
    case BindingPropertyType::Float:
      return std::bit_cast<uint64_t>(a.GetFloat()) == std::bit_cast<uint64_t>(b.GetFloat());
    case BindingPropertyType::Collection:
      if (a.Size() != b.Size()) return false;
      for (size_t i = 0; i < a.Size(); ++i) {
        if (!Same(a.At(i), b.At(i))) return false;
      }
      return true;
    case BindingPropertyType::Structure: {
      bool same = a.Size() == b.Size();
      a.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        same = same && Same(member, b.Find(key));
      });
      return same;
    }
    default:
      return a == b;
  }
}

}  // namespace Varn::Fuzz

#endif  // ZEK_FUZZ_SAME_VALUE_H_
