// UploadTickLog: what each tick of the settings plugin's upload timer did, for the console. The
// plugin announces nothing about its ticks, so the host tells them from what it sees around
// them: the timer's callback running in a pass of due callbacks, the uploads the stand-in cloud
// stores meanwhile, the warnings and errors the plugin logs meanwhile, and whether an account
// write was answered since the tick before (which makes the plugin only clear its flag).
//
// Each finished tick is published as a Create event on /host/v1/upload-ticks and kept, the
// last kKept of them, for GET /host/v1/upload-ticks:
//   {"timerRunning": bool, "ticks": [{"at": ms, "outcome": "cleared" | "uploaded" | "failed" |
//    "idle", "uploaded": [ppType...], "messages": [text...]}]}
#ifndef ZEK_HOST_ZEK_HOST_UPLOAD_TICK_LOG_H_
#define ZEK_HOST_ZEK_HOST_UPLOAD_TICK_LOG_H_

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "host/runtime/host_runtime.h"
#include "host/services/resource_publisher.h"

namespace Varn::Host {

class UploadTickLog {
 public:
  static constexpr size_t kKept = 100;

  // REQUIRES: `runtime` outlives the log.
  explicit UploadTickLog(HostRuntime& runtime);
  // Serves GET /host/v1/upload-ticks.
  void Register();

  // Runs the callbacks that are due; true when the upload tick was among them.
  // REQUIRES: on the host thread.
  bool RunDueCallbacks();
  // Ends the tick the last pass ran, once the events it posted have been delivered: call it in
  // a host-thread task of its own after that pass. Does nothing when no tick ran.
  void FinishTick();

  // Observers: every published event, every plugin log line, and every request the host thread
  // has answered (method and target as sent).
  void OnEvent(const PluginEvent& event);
  void OnLogLine(const LogLine& line);
  void OnAnswered(std::string_view method, std::string_view target);

 private:
  struct Tick {
    uint64_t at = 0;
    bool afterWrite = false;
    std::vector<std::string> uploaded;
    std::vector<std::string> messages;
  };
  static BindingProperty Record(const Tick& tick);

  HostRuntime& runtime_;
  ResourcePublisher publisher_;
  std::mutex mutex_;
  bool writeSinceTick_ = false;  // guarded by mutex_, as the rest
  std::optional<Tick> open_;
  std::deque<BindingProperty> kept_;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_UPLOAD_TICK_LOG_H_
