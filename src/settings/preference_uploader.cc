#include "settings/preference_uploader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "binding/file_system.h"
#include "runtime/log_record.h"
#include "runtime/logger.h"
#include "settings/player_preference_record.h"
#include "settings/settings_log.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr const char* kNotConnected =
    "We are not connected to the Player Prefs server, are you logged in?";
constexpr const char* kNoPreferencesPath = "Failed to get preferences path for key '%s'";
constexpr const char* kStoreFailed = "Failed to store updated preferences for key '%s' - '%s'";
constexpr const char* kStoredAfterFailures =
    "Stored updated preferences for key '%s' after %u failed attempts";

std::string Format(const char* format, const char* a, const char* b = "") {
  int length = std::snprintf(nullptr, 0, format, a, b);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::snprintf(text.data(), text.size() + 1, format, a, b);
  return text;
}

}  // namespace

bool PreferenceUploader::UploadModifiedPreferences(Pass pass) {
  if (!state_.ppServiceReady) {
    Log(kLogWarning, kSettingsLogCategory, 0, "%s", kNotConnected);
    return false;
  }
  if (state_.gameSettingsSavePending) {
    state_.gameSettingsSavePending = false;
    // The game settings are saved before anything goes up; when that fails nothing does, and the
    // modified types wait for the next pass.
    if (frame_.CallFunction(PLUGIN_METHOD_POST, ZEK_GAME_SETTINGS_SAVE_PATH).error) return false;
  }
  // With nobody logged in an upload would record the file as nobody's, and the next player to log
  // in would be shown it: modified types wait for a login.
  if (state_.loginSession.accountId == 0) return false;

  bool all_sent = true;
  for (const std::string& ppType : registry_.ModifiedTypes()) {
    auto retry = retries_.find(ppType);
    if (pass == Pass::kTick && retry != retries_.end() && retry->second.passesToWait > 0) {
      --retry->second.passesToWait;
      all_sent = false;
      continue;
    }
    // A failure of one type does not hold back the others.
    if (Status sent = UploadPreferenceType(ppType); !sent.ok()) {
      UploadFailed(ppType, sent.message());
      all_sent = false;
    }
  }
  return all_sent;
}

Status PreferenceUploader::UploadPreferenceType(const std::string& ppType) {
  std::optional<std::string> path = paths_.PreferenceFilePath(ppType);
  std::string text;
  if (!path || !ReadWholeFile(*path, text).IsOk()) {
    return Status::Internal(Format(kNoPreferencesPath, ppType.c_str()));
  }
  CallResult upload =
      frame_.CallFunction(PLUGIN_METHOD_PUT, ZEK_PP_PREFERENCE_PATH,
                          {Arg(ZEK_PP_UPLOAD_RECORD_ARGUMENT, UploadRecord(ppType, text))});
  if (upload.error) {
    return Status::Internal(Format(kStoreFailed, ppType.c_str(), upload.message.c_str()));
  }
  auto retry = retries_.find(ppType);
  if (retry != retries_.end()) {
    Log(kLogInfo, kSettingsLogCategory, 0, kStoredAfterFailures, ppType.c_str(),
        retry->second.failures);
    retries_.erase(retry);
  }
  registry_.SetOwner(ppType, state_.loginSession.accountId, RecordTimestamp(upload.value), false);
  return Status::Ok();
}

void PreferenceUploader::UploadFailed(const std::string& ppType, const std::string& message) {
  UploadRetry& retry = retries_[ppType];
  // One line per run of failures: a service that is down for an hour is one fault, not seven
  // hundred.
  if (retry.failures == 0) Log(kLogError, kSettingsLogCategory, 0, "%s", message.c_str());
  if (retry.failures < UINT32_MAX) ++retry.failures;
  // The next try comes 2, 4, 8 ... up to kMaxUploadBackoff periods after this one.
  uint32_t periods = kMaxUploadBackoff;
  if (retry.failures < 7) periods = std::min<uint32_t>(1u << retry.failures, kMaxUploadBackoff);
  retry.passesToWait = periods - 1;
  // The change is still on disk only: the owner record says so, across a restart too.
  store_.MarkModified(ppType);
}

}  // namespace Varn::Client::Settings
