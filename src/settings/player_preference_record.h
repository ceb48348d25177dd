// The record the player-preferences service stores per account file:
//   {"data": String (the file's whole text), "type": the preference type, "version": "1.0",
//    "modified": Unsigned (the service's timestamp of the copy; in answers only)}
// The plugin never parses "data": the text goes up as read from disk and comes back as written.
#ifndef ZEK_SETTINGS_PLAYER_PREFERENCE_RECORD_H_
#define ZEK_SETTINGS_PLAYER_PREFERENCE_RECORD_H_

#include <cstdint>
#include <string_view>

#include "binding/binding_property.h"

namespace Varn::Client::Settings {

// The record an upload sends.
BindingProperty UploadRecord(std::string_view ppType, std::string_view text);
// The text of an answered record; not a String when the answer holds none.
const BindingProperty& RecordText(const BindingProperty& answer);
// The timestamp of an answered record; 0 unless Unsigned.
uint64_t RecordTimestamp(const BindingProperty& answer);

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PLAYER_PREFERENCE_RECORD_H_
