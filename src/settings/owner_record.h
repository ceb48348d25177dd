// The owner record of an account preference file, kept in the host's data store at
// "/data-store/v1/install-settings/" + the type's datastore key:
//   {"accountId": Unsigned, "timestamp": Unsigned, "modified": Bool}
// and the reading rule its members follow.
#ifndef ZEK_SETTINGS_OWNER_RECORD_H_
#define ZEK_SETTINGS_OWNER_RECORD_H_

#include <cstdint>
#include <string_view>

#include "binding/binding_property.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {

inline constexpr std::string_view kInstallSettingsPath = ZEK_DATA_STORE_INSTALL_SETTINGS_PATH;
inline constexpr std::string_view kOwnerAccountIdKey = "accountId";
inline constexpr std::string_view kOwnerTimestampKey = "timestamp";
inline constexpr std::string_view kOwnerModifiedKey = "modified";

// `value` as an unsigned 64-bit number by its kind: Bool 0 or 1; Signed and Unsigned their bit
// pattern; Float truncated toward zero over the whole unsigned range; String parsed as strtoull
// with base 0 (not a number: 0); Enum its 32-bit value sign-extended; any other kind `def`.
uint64_t ToUnsigned(const BindingProperty& value, uint64_t def = 0);

// The record sent to the data store.
BindingProperty OwnerRecord(uint64_t accountId, uint64_t timestamp, bool modified);

// An owner record as the plugin reads it.
struct OwnerState {
  uint64_t accountId = 0;
  uint64_t timestamp = 0;
  // The file holds changes of accountId that were not uploaded yet.
  bool modified = false;

  bool operator==(const OwnerState&) const = default;
};

// The owner record `record` as read from the data store: "accountId" through ToUnsigned,
// "timestamp" only when Unsigned, "modified" only when Bool; anything else reads as 0 or false.
OwnerState ReadOwnerRecord(const BindingProperty& record);

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_OWNER_RECORD_H_
