#include "settings/settings_plugin.h"

namespace Varn::Client::Settings {
namespace {

constexpr std::string_view kLoginSessionPath = "/zek-login/v1/session";
constexpr std::string_view kPlayerPreferencesReadyPath =
    "/zek-player-preferences/v1/player-preferences-ready";
constexpr std::string_view kPlatformConfigPath = "/zek-platform-config/v1/namespaces/QevSettings";
constexpr std::string_view kGameSettingsPath = "/zek-game-settings/v1/game-settings";
constexpr std::string_view kInputSettingsPath = "/zek-game-settings/v1/input-settings";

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
  for (const PreferenceTypeDefinition& definition : PreferenceTypeRegistry::AccountTypes()) {
    ppTypeRegistry.Register(definition);
  }
  return true;
}

void SettingsPlugin::Stop() {
  accountSync_.Stop();
  PluginBase::Stop();
}

}  // namespace Varn::Client::Settings
