// The log category of every line the settings service writes, and the one log line every file
// write shares; the levels are the runtime's (runtime/log_record.h).
#ifndef ZEK_SETTINGS_SETTINGS_LOG_H_
#define ZEK_SETTINGS_SETTINGS_LOG_H_

#include <cstdint>

#include "binding/file_system.h"
#include "runtime/log_record.h"
#include "runtime/logger.h"

namespace Varn::Client::Settings {

// "DBG".
inline constexpr uint32_t kSettingsLogCategory = 1;

// Logs the warning of a write that succeeded but may not survive a crash (its folder could not
// be synced); the file itself is in place.
inline void LogWriteWarning(const FileStatus& written) {
  if (!written.Warning().empty()) {
    Log(kLogWarning, kSettingsLogCategory, 0, "%s", written.Warning().c_str());
  }
}

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_SETTINGS_LOG_H_
