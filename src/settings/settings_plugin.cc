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
  // The session and the readiness are converted by their handlers, so that a Delete carrying
  // nothing still reaches them.
  ListenResource(kLoginSessionPath, [this](const PluginResourceEvent& event) {
    accountSync_.OnLoginSessionEvent(event);
  });
  ListenResource(kPlayerPreferencesReadyPath, [this](const PluginResourceEvent& event) {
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
