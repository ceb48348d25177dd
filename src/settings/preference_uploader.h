// PreferenceUploader: the upload passes of the account files changed locally.
//
// A pass first asks the game-settings service to save when a forwarded write is pending, then
// uploads each modified type's file text as it is on disk. A failed upload keeps the type
// modified (in its owner record, so across a restart too) and sits out a backoff of 2, 4, 8 ...
// up to kMaxUploadBackoff tick passes before the next try; one failure does not hold back the
// other types. Every reference given to the constructor must outlive the uploader.
#ifndef ZEK_SETTINGS_PREFERENCE_UPLOADER_H_
#define ZEK_SETTINGS_PREFERENCE_UPLOADER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "plugin/plugin_base.h"
#include "runtime/status.h"
#include "settings/preference_paths.h"
#include "settings/preference_store.h"
#include "settings/preference_type_registry.h"
#include "settings/settings_api_types.h"

namespace Varn::Client::Settings {

class PreferenceUploader {
 public:
  // Which pass an upload is: a timer tick, or the last one at stop, which tries every modified
  // type at once so that no change is left behind for want of a tick.
  enum class Pass { kTick, kStop };
  static constexpr uint32_t kMaxUploadBackoff = 64;

  struct State {
    const bool& ppServiceReady;
    bool& gameSettingsSavePending;
    const Api::LoginSession& loginSession;
  };
  PreferenceUploader(PluginBase& frame, PreferenceTypeRegistry& registry, PreferencePaths& paths,
                     PreferenceStore& store, State state)
      : frame_(frame), registry_(registry), paths_(paths), store_(store), state_(state) {}

  // One pass; true when everything modified went up. Nothing goes up while the service is not
  // ready, when the game settings could not be saved, or while nobody is logged in.
  bool UploadModifiedPreferences(Pass pass);
  // A new account phase starts every type's uploads afresh.
  void ForgetFailures() { retries_.clear(); }

 private:
  // A type whose uploads keep failing: how many failed in a row, and how many more tick passes
  // it sits out before the next try.
  struct UploadRetry {
    uint32_t failures = 0;
    uint32_t passesToWait = 0;
  };
  // Uploads one modified type; fails with the message to log.
  Status UploadPreferenceType(const std::string& ppType);
  // Logs the first failure of a run, sets the next wait and keeps the type modified.
  void UploadFailed(const std::string& ppType, const std::string& message);

  PluginBase& frame_;
  PreferenceTypeRegistry& registry_;
  PreferencePaths& paths_;
  PreferenceStore& store_;
  State state_;
  std::map<std::string, UploadRetry, std::less<>> retries_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_UPLOADER_H_
