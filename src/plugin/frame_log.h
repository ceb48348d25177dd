// The frame's log lines and assertion reports, written through the process-wide logger with the
// "DBG" category.
#ifndef ZEK_PLUGIN_FRAME_LOG_H_
#define ZEK_PLUGIN_FRAME_LOG_H_

#include <cstdint>
#include <string_view>

// The levels are the runtime's (kLogInfo, kLogWarning, kLogError, kLogAlways).
#include "runtime/log_record.h"

namespace Varn {

void FrameLog(int32_t level, std::string_view message);
// A line of the plugin manager: "            Plugin Manager| " and the message.
void LogPluginManager(int32_t level, std::string_view message);
// An assertion report (level 2, "DBG") for a condition the caller does not continue from.
void FrameAssertFailed(std::string_view identifier, std::string_view description);

}  // namespace Varn

#endif  // ZEK_PLUGIN_FRAME_LOG_H_
