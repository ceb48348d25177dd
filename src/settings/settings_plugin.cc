/*
 * Starts and stops the settings plugin. Start subscribes each watched resource to the collaborator
 * that handles it: the login session, player-preferences readiness and platform config go to
 * AccountSync, and the game and input settings go to GameSettingsBridge. It then loads the local
 * preferences file and registers the account preference types. Stop lets AccountSync finish before
 * the frame's own stop runs.
 */
#include "settings/settings_plugin.h"

#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr std::string_view kLoginSessionPath = ZEK_LOGIN_SESSION_PATH;
constexpr std::string_view kPlayerPreferencesReadyPath = ZEK_PP_READY_PATH;
constexpr std::string_view kPlatformConfigPath = ZEK_PLATFORM_CONFIG_PATH;
constexpr std::string_view kGameSettingsPath = ZEK_GAME_SETTINGS_GAME_PATH;
constexpr std::string_view kInputSettingsPath = ZEK_GAME_SETTINGS_INPUT_PATH;

}  // namespace

bool SettingsPlugin::Start() {
  // A logout and the service going away are Deletes that often carry nothing; they must be seen
  // all the same.
  ListenResourceOptional<Api::LoginSession>(
      kLoginSessionPath, [this](const TypedResourceEvent<std::optional<Api::LoginSession>>& event) {
        accountSync_.OnLoginSessionEvent(event);
      });
  ListenResourceOptional<bool>(kPlayerPreferencesReadyPath,
                               [this](const TypedResourceEvent<std::optional<bool>>& event) {
                                 accountSync_.OnPlayerPreferencesReadyEvent(event);
                               });
  ListenResource(kPlatformConfigPath, [this](const PluginResourceEvent& event) {
    accountSync_.OnPlatformConfigEvent(event);
  });
  ListenResource(kGameSettingsPath,
                 [this](const PluginResourceEvent& event) { bridge_.OnGameSettingsEvent(event); });
  ListenResource(kInputSettingsPath,
                 [this](const PluginResourceEvent& event) { bridge_.OnInputSettingsEvent(event); });
  store_.LoadLocalPreferences();
  // Every definition listed as an account type is registered into this plugin's own registry
  // instance, ppTypeRegistry. The store, the paths and the uploads all look types up there.
  for (const PreferenceTypeDefinition& definition : PreferenceTypeRegistry::AccountTypes()) {
    ppTypeRegistry.Register(definition);
  }
  return true;
}

void SettingsPlugin::Stop() {
  // AccountSync stops while the frame is still up, because its last upload pass calls services
  // through the frame (PreferenceUploader uses frame_.CallFunction). The frame's stop comes only
  // after.
  accountSync_.Stop();
  PluginBase::Stop();
}

}  // namespace Varn::Client::Settings
