/*
 * Reconstructs each tick of the settings plugin's upload timer from what the host observes around
 * it. RunDueCallbacks opens a Tick before a pass of due callbacks and keeps it only when the
 * timer's label was among those that ran. While a Tick is open, OnEvent adds the types of stored
 * uploads and OnLogLine adds warnings and errors. FinishTick then turns the Tick into a record,
 * keeps the last kKept records and publishes the new one. OnAnswered marks account writes so that
 * the next tick counts as following one; all of this state is guarded by mutex_.
 */
#include "host/zek_host/upload_tick_log.h"

#include <algorithm>

#include "host/services/service_values.h"
#include "zek/service_arguments.h"

namespace Varn::Host {
namespace {

constexpr std::string_view kTicksPath = "/host/v1/upload-ticks";
// The label the plugin frame schedules the settings plugin's upload timer under.
constexpr std::string_view kTickLabel = "Timer: zek-settings.check_upload";
// Any event whose payload uri starts with the preference path and a slash counts as an upload
// stored during the tick.
constexpr std::string_view kUploadEventPrefix = ZEK_PP_PREFERENCE_PATH "/";

// The account writes that set the plugin's "skip the next upload" flag.
bool IsAccountWrite(std::string_view method, std::string_view target) {
  if (method != "PATCH" && method != "PUT") return false;
  return target.starts_with("/zek-settings/v1/account/") ||
         target.starts_with("/zek-settings/v2/account/");
}

}  // namespace

UploadTickLog::UploadTickLog(HostRuntime& runtime) : runtime_(runtime), publisher_(runtime) {}

void UploadTickLog::Register() {
  runtime_.AddService(
      PLUGIN_METHOD_GET, std::string(kTicksPath), [this](const ServiceRequest& request) {
        // Any other path routed to this service answers 404.
        if (request.path != kTicksPath) {
          return ErrorAnswer(404, std::string(request.path) + " not found");
        }
        std::vector<std::string> pending = runtime_.PendingCallbackLabels();
        BindingProperty answer;
        answer.Field("timerRunning")
            .SetBool(std::find(pending.begin(), pending.end(), kTickLabel) != pending.end());
        BindingProperty& ticks = answer.Field("ticks");
        ticks.MakeCollection();
        // The lock covers only the copy of kept_; the pending labels are read before it is taken.
        std::lock_guard lock(mutex_);
        for (const BindingProperty& tick : kept_) ticks.Append() = tick;
        return ValueAnswer(std::move(answer));
      });
}

bool UploadTickLog::RunDueCallbacks() {
  // Callbacks run in due order, so the tick ran when as many callbacks ran as were due before
  // it, and it: exact unless a callback of this pass scheduled another one due at once.
  std::vector<std::string> pending = runtime_.PendingCallbackLabels();
  // This is the index of the timer's label, or pending.size() when the timer is not scheduled. For
  // pending [A, tick, B], position is 1, so the tick ran once ran is 2 or more.
  size_t position = std::find(pending.begin(), pending.end(), kTickLabel) - pending.begin();
  {
    std::lock_guard lock(mutex_);
    // The Tick is opened before the pass, so that events and log lines raised while callbacks run
    // land in it.
    open_.emplace();
    open_->at = NowMilliseconds();
    open_->afterWrite = writeSinceTick_;
  }
  size_t ran = runtime_.RunDueCallbacks();
  std::lock_guard lock(mutex_);
  if (position < pending.size() && ran > position) {
    // The write flag is cleared only by a tick that actually ran, so the write is charged to that
    // tick.
    writeSinceTick_ = false;
    return true;
  }
  // When the tick did not run, anything collected during the pass is discarded.
  open_.reset();
  return false;
}

void UploadTickLog::FinishTick() {
  BindingProperty record;
  {
    std::lock_guard lock(mutex_);
    if (!open_.has_value()) return;
    record = Record(*open_);
    open_.reset();
    kept_.push_back(record);
    if (kept_.size() > kKept) kept_.pop_front();
  }
  // The record is published after the lock is released.
  publisher_.Publish(ResourceChange::kCreate, kTicksPath, record);
}

void UploadTickLog::OnEvent(const PluginEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // This is an early exit before the payload is decoded; it is checked again below because the
    // lock is dropped in between.
    if (!open_.has_value()) return;
  }
  BindingProperty payload = HostRuntime::DecodePayload(event);
  std::string_view uri = payload.Find("uri").GetString();
  if (!uri.starts_with(kUploadEventPrefix)) return;
  std::string_view type = payload.Find("data").Find("type").GetString();
  std::lock_guard lock(mutex_);
  if (!open_.has_value()) return;
  // The catch-all copy of the same event names the same upload.
  if (std::find(open_->uploaded.begin(), open_->uploaded.end(), type) == open_->uploaded.end()) {
    open_->uploaded.emplace_back(type);
  }
}

void UploadTickLog::OnLogLine(const LogLine& line) {
  // Only WARNING, ERROR and ALWAYS lines are kept.
  if (line.level < PLUGIN_LOG_WARNING) return;
  std::lock_guard lock(mutex_);
  if (open_.has_value()) open_->messages.push_back(line.text);
}

void UploadTickLog::OnAnswered(std::string_view method, std::string_view target) {
  if (!IsAccountWrite(method, target)) return;
  std::lock_guard lock(mutex_);
  writeSinceTick_ = true;
}

BindingProperty UploadTickLog::Record(const Tick& tick) {
  BindingProperty record;
  record.Field("at").SetUnsigned(tick.at);
  // The outcomes are checked in order: a tick after a write is "cleared" even when it also logged
  // messages or uploaded.
  const char* outcome = tick.afterWrite          ? "cleared"
                        : !tick.messages.empty() ? "failed"
                        : !tick.uploaded.empty() ? "uploaded"
                                                 : "idle";
  record.Field("outcome").SetString(outcome);
  BindingProperty& uploaded = record.Field("uploaded");
  uploaded.MakeCollection();
  for (const std::string& type : tick.uploaded) uploaded.Append().SetString(type);
  BindingProperty& messages = record.Field("messages");
  messages.MakeCollection();
  for (const std::string& text : tick.messages) messages.Append().SetString(text);
  return record;
}

}  // namespace Varn::Host
