// AccountSync: the account side of the plugin: the login session, the account phase, the
// synchronisation of each account file with the player-preferences service, the upload timer
// and the last upload at stop.
//
// The account phase runs when the player-preferences service announces its readiness with an
// Update while a player is logged in: every account type is synchronised with the service, or,
// when the service is disabled, owner-checked and loaded from disk. Local changes are uploaded by
// a repeating timer, never at the moment they are written: a write sets skipNextUpload, the next
// tick only clears it, and the tick after uploads, so a burst of writes goes up once, one to two
// periods after its last write.
//
// The login session is whatever the login service last published; no state change starts or
// stops anything, but a new player makes every account file in memory unsaveable until the
// phase has loaded it again. Every reference given to the constructor must outlive this object.
#ifndef ZEK_SETTINGS_ACCOUNT_SYNC_H_
#define ZEK_SETTINGS_ACCOUNT_SYNC_H_

#include <optional>
#include <string>
#include <string_view>

#include "plugin/plugin_base.h"
#include "settings/foreign_file_reset.h"
#include "settings/preference_paths.h"
#include "settings/preference_store.h"
#include "settings/preference_type_registry.h"
#include "settings/preference_uploader.h"
#include "settings/settings_api_types.h"
#include "settings/sync_decision.h"

namespace Varn::Client::Settings {

class AccountSync {
 public:
  struct State {
    Api::LoginSession& loginSession;
    bool& ppServiceReady;
    bool& skipNextUpload;
    double& uploadRateLimit;
    bool& gameSettingsSavePending;
  };
  AccountSync(PluginBase& frame, PreferenceTypeRegistry& registry, PreferencePaths& paths,
              PreferenceStore& store, State state);

  // ---- Events ----
  // A Delete resets the session whatever it carries (a Create or Update whose data is not a
  // LoginSession never arrives).
  void OnLoginSessionEvent(const TypedResourceEvent<std::optional<Api::LoginSession>>& event);
  // Only an Update starts the account phase (the value read at subscription arrives as a Create);
  // a Delete that carries no bool says the service is gone.
  void OnPlayerPreferencesReadyEvent(const TypedResourceEvent<std::optional<bool>>& event);
  // The upload period from the platform configuration, never below five seconds.
  void OnPlatformConfigEvent(const PluginResourceEvent& event);

  // Stops the upload timer and runs the last upload pass.
  void Stop();

 private:
  void StartAccount();
  void OnCheckUploadTimer();
  // Synchronises one account file: gathers what the service says, decides, then acts.
  void SyncPreferenceType(std::string_view ppType);
  // The hash and download exchange for the file text `local`; the copy's text in `copy`.
  SyncFacts Exchange(std::string_view ppType, const std::string& local, std::string& copy);
  // The effects of `decision` on the file at `path` (empty without a path).
  void ApplySync(std::string_view ppType, const SyncFacts& facts, const SyncDecision& decision,
                 const std::string& path, const std::string& local, const std::string& copy);

  PluginBase& frame_;
  PreferenceTypeRegistry& registry_;
  PreferencePaths& paths_;
  PreferenceStore& store_;
  State state_;
  ForeignFileReset reset_;
  PreferenceUploader uploader_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_ACCOUNT_SYNC_H_
