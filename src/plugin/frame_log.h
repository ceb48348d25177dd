// The frame's log lines and assertion reports, written through the process-wide logger with the
// "DBG" category.
#ifndef ZEK_PLUGIN_FRAME_LOG_H_
#define ZEK_PLUGIN_FRAME_LOG_H_

#include <cstdint>
#include <string_view>

#include "zek/plugin_abi.h"

namespace Varn {

inline constexpr int32_t kFrameLogInfo = PLUGIN_LOG_OKAY;
inline constexpr int32_t kFrameLogWarning = PLUGIN_LOG_WARNING;
inline constexpr int32_t kFrameLogError = PLUGIN_LOG_ERROR;
inline constexpr int32_t kFrameLogAlways = PLUGIN_LOG_ALWAYS;

void FrameLog(int32_t level, std::string_view message);
// A line of the plugin manager: "            Plugin Manager| " and the message.
void LogPluginManager(int32_t level, std::string_view message);
// An assertion report (level 2, "DBG") for a condition the caller does not continue from.
void FrameAssertFailed(std::string_view identifier, std::string_view description);

}  // namespace Varn

#endif  // ZEK_PLUGIN_FRAME_LOG_H_
