// Any value a route body, a named argument or a login event may bring, converted into the
// settings service's records as the routes and the login subscription convert it: into a
// SettingCategory and into a LoginSession. Each conversion succeeds or fails with a message and
// never reads outside the value; a record it fills goes back to a value that converts again into
// the same record. The first byte picks where the value comes from: boundary cells
// (cell_reader.h), a JSON text or a MessagePack body, as the body decoder reads them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "binding/binding_property.h"
#include "binding/binding_registry.h"
#include "binding/heap.h"
#include "binding/json_reader.h"
#include "binding/msgpack_reader.h"
#include "fuzz/cell_reader.h"
#include "fuzz/same_value.h"
#include "plugin/route_argument.h"
#include "settings/settings_api_types.h"

namespace {

using Varn::BindingProperty;
using Varn::BindingRegistry;
using Varn::BindingResult;
using Varn::RouteArgument;
using Varn::RouteReturn;
using Varn::Client::Settings::Api::LoginSession;
using Varn::Client::Settings::Api::SettingCategoryResource;
using Varn::Fuzz::Same;

const BindingRegistry& Registry() {
  static const BindingRegistry* registry = [] {
    auto* made = new BindingRegistry();
    Varn::Client::Settings::Api::RegisterSettingsApiTypes(*made);
    return made;
  }();
  return *registry;
}

// The value of the input, or false when its bytes do not decode.
bool Decode(const uint8_t* data, size_t size, BindingProperty& value) {
  if (size == 0) return false;
  const uint8_t source = data[0] % 3;
  ++data;
  --size;
  if (source == 0) {
    Varn::Fuzz::CellReader reader(data, size);
    PluginBoundaryResult cells{};
    reader.Fill(cells.value, 6);
    const bool converted = BindingProperty::FromBoundary(cells, value, cells.value, "value");
    BindingProperty::ReleaseBoundary(cells.value);
    Varn::HeapFree(cells.errorText);
    return converted;
  }
  BindingResult decoded =
      source == 1 ? Varn::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size))
                  : Varn::ParseMsgPack(data, size);
  if (!decoded.IsOk()) return false;
  value = std::move(decoded.value);
  return true;
}

bool SameSession(const LoginSession& a, const LoginSession& b) {
  return a.state == b.state && a.profileId == b.profileId && a.accountId == b.accountId &&
         Same(a.authToken, b.authToken);
}

bool SameCategory(const SettingCategoryResource& a, const SettingCategoryResource& b) {
  return a.schemaVersion == b.schemaVersion && Same(a.data, b.data);
}

// Converts `value` into a T; when that succeeds, the T goes back to a value that converts into
// an equal T.
template <class T, class Equal>
void CheckConversion(const BindingProperty& value, Equal equal) {
  BindingResult converted;
  T record;
  RouteArgument<T>::Assign(converted, value, "data", record, &Registry());
  if (!converted.IsOk()) {
    if (converted.ErrorMessage().empty()) std::abort();
    return;
  }
  BindingResult back;
  BindingProperty out;
  RouteReturn<T>::ToValue(back, record, out, &Registry());
  if (!back.IsOk()) std::abort();
  BindingResult again;
  T second;
  RouteArgument<T>::Assign(again, out, "data", second, &Registry());
  if (!again.IsOk() || !equal(record, second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BindingProperty value;
  if (!Decode(data, size, value)) return 0;
  CheckConversion<SettingCategoryResource>(value, SameCategory);
  CheckConversion<LoginSession>(value, SameSession);
  return 0;
}
