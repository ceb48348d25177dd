// Whatever the JSON or the MessagePack reader accepts from a request is saved with the YAML
// writer and loads back equal, up to YAML's kinds, or the writer refuses it: a body that is
// answered with success must never leave a preferences file that does not load or that loads
// as something else. The first byte picks the reader.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "binding/base64.h"
#include "binding/json_reader.h"
#include "binding/msgpack_reader.h"
#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"

namespace {

using Varn::BindingProperty;
using Varn::BindingPropertyType;

// Equal once written as YAML and read back: a Signed at or above zero and a whole float that a
// 64-bit integer holds read as integers, a blob as its base64 text, NaN as NaN.
bool SameAsRead(const BindingProperty& sent, const BindingProperty& read) {
  switch (sent.GetType()) {
    case BindingPropertyType::Signed:
      if (sent.GetSigned() >= 0) {
        return read.GetType() == BindingPropertyType::Unsigned &&
               read.GetUnsigned() == static_cast<uint64_t>(sent.GetSigned());
      }
      return read == sent;
    case BindingPropertyType::Blob:
      return read.GetType() == BindingPropertyType::String &&
             read.GetString() == Varn::Base64Encode(sent.GetBlob());
    case BindingPropertyType::Float: {
      const double d = sent.GetFloat();
      constexpr double kTwo63 = 9223372036854775808.0;
      constexpr double kTwo64 = 18446744073709551616.0;
      if (std::isnan(d))
        return read.GetType() == BindingPropertyType::Float && std::isnan(read.GetFloat());
      if (d != std::trunc(d) || d < -kTwo63 || d >= kTwo64) {
        return read.GetType() == BindingPropertyType::Float &&
               std::bit_cast<uint64_t>(read.GetFloat()) == std::bit_cast<uint64_t>(d);
      }
      if (d < 0) {
        return read.GetType() == BindingPropertyType::Signed &&
               read.GetSigned() == static_cast<int64_t>(d);
      }
      return read.GetType() == BindingPropertyType::Unsigned &&
             read.GetUnsigned() == static_cast<uint64_t>(d);
    }
    case BindingPropertyType::Collection:
      if (read.GetType() != BindingPropertyType::Collection || read.Size() != sent.Size()) {
        return false;
      }
      for (size_t i = 0; i < sent.Size(); ++i) {
        if (!SameAsRead(sent.At(i), read.At(i))) return false;
      }
      return true;
    case BindingPropertyType::Structure: {
      bool same = read.GetType() == BindingPropertyType::Structure && read.Size() == sent.Size();
      sent.ForEachMember([&](std::string_view key, const BindingProperty& member) {
        same = same && SameAsRead(member, read.Find(key));
      });
      return same;
    }
    default:
      return read == sent;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool json = data[0] % 2 == 0;
  ++data;
  --size;
  Varn::BindingResult parsed =
      json ? Varn::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size))
           : Varn::ParseMsgPack(data, size);
  if (!parsed.IsOk() || parsed.value.IsEmpty()) return 0;
  const std::string text = Varn::WriteYaml(parsed.value, nullptr, "\r\n");
  if (text.empty()) return 0;  // refused by the writer
  const Varn::BindingResult loaded = Varn::ParseYaml(text, Varn::kMaxYamlFileDepth);
  if (!loaded.IsOk()) std::abort();
  if (!SameAsRead(parsed.value, loaded.value)) std::abort();
  return 0;
}
