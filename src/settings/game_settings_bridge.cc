#include "settings/game_settings_bridge.h"

#include <string>

#include "settings/preference_file.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr int64_t kGameSettingsSchemaVersion = 1;
constexpr std::string_view kGameSettingsCategory = "game-settings";
constexpr std::string_view kInputSettingsCategory = "input-settings";
constexpr std::string_view kForwardFailedTelemetry = "save_qev_preferences_failed";
constexpr std::string_view kForwardFailedMessage = "Failed to save qev preferences - ";
constexpr std::string_view kCannotReplaceMessage = "zek-settings: Cannot replace GamePreferences";

BindingProperty GameSettingsRecord(BindingProperty data) {
  BindingProperty record;
  record.Field(kSchemaVersionKey).SetSigned(kGameSettingsSchemaVersion);
  record.Field(kDataKey) = std::move(data);
  return record;
}

std::string ServicePath(std::string_view category) {
  return std::string(ZEK_GAME_SETTINGS_PATH) + std::string(category);
}

}  // namespace

BindingProperty GameSettingsBridge::GetCategory(std::string_view category) {
  CallResult read = frame_.CallFunction(PLUGIN_METHOD_GET, ServicePath(category));
  return GameSettingsRecord(read.error ? BindingProperty() : std::move(read.value));
}

Status GameSettingsBridge::PatchCategory(std::string_view category,
                                         const Api::SettingCategoryResource& resource) {
  // Without data there is nothing to merge, as for a stored category. The game-settings service
  // would take the missing value as an empty one and drop every setting, so nothing is sent.
  if (resource.data.IsEmpty()) return Status::Ok();
  // Set before the call: the next upload pass asks the service to save whatever it now holds.
  gameSettingsSavePending_ = true;
  CallResult written = frame_.CallFunction(PLUGIN_METHOD_PATCH, ServicePath(category),
                                           {Arg(ZEK_GAME_SETTINGS_VALUE_ARGUMENT, resource.data)});
  if (written.error) {
    store_.SendPreferencesTelemetry(kForwardFailedTelemetry);
    return Status::Internal(std::string(kForwardFailedMessage) + std::string(category));
  }
  Mirror(category, written.value);
  return Status::Ok();
}

Status GameSettingsBridge::ReplaceCategory() const {
  return Status::Internal(std::string(kCannotReplaceMessage));
}

void GameSettingsBridge::OnGameSettingsEvent(const PluginResourceEvent& event) {
  Mirror(kGameSettingsCategory, event.data);
}

void GameSettingsBridge::OnInputSettingsEvent(const PluginResourceEvent& event) {
  Mirror(kInputSettingsCategory, event.data);
}

void GameSettingsBridge::Mirror(std::string_view category, const BindingProperty& data) {
  store_.PublishCategory(category, PreferenceStore::kAccountKind, kGamePreferences,
                         GameSettingsRecord(data));
}

}  // namespace Varn::Client::Settings
