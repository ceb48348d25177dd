// SettingsPlugin: the settings back-end plugin object, the one the library's entry hands to the
// host. It owns all settings state, in the documented members below, and the collaborators that
// work on it; the frame (PluginBase) owns the rest. Every member and method runs on the host's
// calling thread (start, stop, requests, events, timer ticks), so nothing here takes a lock.
//
// The collaborators, each in its own file pair:
//   PreferenceTypeRegistry  the account preference types and their owner records
//   PreferencePaths         where the files are (command line, installation directory)
//   PreferenceStore         the files in memory: load, read, patch, replace, save, publish
//                           (the writes through its PreferenceFileSaver)
//   GameSettingsBridge      "GamePreferences", forwarded to the game-settings service
//   AccountSync             login session, account phase, synchronisation, uploads, reset
// The routes (settings_routes.cc) choose between the store and the bridge.
#ifndef ZEK_SETTINGS_SETTINGS_PLUGIN_H_
#define ZEK_SETTINGS_SETTINGS_PLUGIN_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "plugin/plugin_base.h"
#include "runtime/status.h"
#include "settings/account_sync.h"
#include "settings/game_settings_bridge.h"
#include "settings/preference_paths.h"
#include "settings/preference_store.h"
#include "settings/preference_type_registry.h"
#include "settings/settings_api_types.h"

namespace Varn::Client::Settings {

class SettingsPlugin : public PluginBase {
 public:
  static constexpr std::string_view kShortName = "zek-settings";

  SettingsPlugin() = default;
  ~SettingsPlugin() override = default;

  // The routes (settings_routes.cc).
  void RegisterApi() override;
  // Subscribes, loads the local file and registers the account types; always true.
  bool Start() override;
  // Cancels the upload timer, runs one last upload pass, then the frame's stop.
  void Stop() override;

 private:
  // The v1 account routes' preference type for a category.
  static std::string_view V1PreferenceType(std::string_view category);
  // The account routes of a preference type: GamePreferences through the bridge, the registered
  // types through the store. A stored category answers from the store itself, with no copy.
  BindingProperty AnswerAccountCategory(RouteContext& context, std::string_view ppType,
                                        std::string_view category);
  Status PatchAccountCategory(std::string_view ppType, std::string_view category,
                              const Api::SettingCategoryResource& resource);
  Status ReplaceAccountCategory(std::string_view ppType, std::string_view category,
                                const Api::SettingCategoryResource& resource);
  bool DidReset(std::string_view ppType) const;

  // ---- State, in the documented order. ----
  std::optional<std::vector<std::string>> commandLineArgs;
  std::optional<std::string> installDir;
  AccountFiles accountData;
  BindingProperty localData;
  bool ppServiceReady = false;
  bool settingsReady = false;
  PreferenceTypeRegistry ppTypeRegistry{*this};
  Api::LoginSession loginSession;
  bool gameSettingsSavePending = false;
  bool skipNextUpload = false;
  double uploadRateLimit = 5.0;

  // ---- Collaborators, after the state they work on. ----
  PreferencePaths paths_{*this, ppTypeRegistry, commandLineArgs, installDir};
  PreferenceStore store_{
      *this, ppTypeRegistry, paths_, {accountData, localData, settingsReady, loginSession}};
  GameSettingsBridge bridge_{*this, store_, gameSettingsSavePending};
  AccountSync accountSync_{
      *this,
      ppTypeRegistry,
      paths_,
      store_,
      {loginSession, ppServiceReady, skipNextUpload, uploadRateLimit, gameSettingsSavePending}};
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_SETTINGS_PLUGIN_H_
