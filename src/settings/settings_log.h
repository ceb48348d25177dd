// The log category of every line the settings service writes; the levels are the runtime's
// (runtime/log_record.h).
#ifndef ZEK_SETTINGS_SETTINGS_LOG_H_
#define ZEK_SETTINGS_SETTINGS_LOG_H_

#include <cstdint>

namespace Varn::Client::Settings {

// "DBG".
inline constexpr uint32_t kSettingsLogCategory = 1;

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_SETTINGS_LOG_H_
