// GameSettingsBridge: the preference type "GamePreferences", whose categories "game-settings"
// and "input-settings" belong to the game-settings service, not to a file here.
//
// Reads and partial writes are forwarded to the service, replaces are refused, and every change
// the service publishes is mirrored on this plugin's own account paths. Every answer and mirror
// is a category record with schemaVersion 1. The service saves what it holds only when asked:
// a forwarded write sets `gameSettingsSavePending` for the next upload pass.
#ifndef ZEK_SETTINGS_GAME_SETTINGS_BRIDGE_H_
#define ZEK_SETTINGS_GAME_SETTINGS_BRIDGE_H_

#include <string_view>

#include "binding/binding_property.h"
#include "plugin/plugin_base.h"
#include "runtime/status.h"
#include "settings/preference_store.h"
#include "settings/settings_api_types.h"

namespace Varn::Client::Settings {

class GameSettingsBridge {
 public:
  static constexpr std::string_view kGamePreferences = "GamePreferences";

  // Every reference must outlive the bridge.
  GameSettingsBridge(PluginBase& frame, PreferenceStore& store, bool& gameSettingsSavePending)
      : frame_(frame), store_(store), gameSettingsSavePending_(gameSettingsSavePending) {}

  // The read of a category: {schemaVersion 1, data} from the service, data Empty when the call
  // fails (not an error).
  BindingProperty GetCategory(std::string_view category);
  // The partial write of a category; an Empty data sends nothing and succeeds.
  Status PatchCategory(std::string_view category, const Api::SettingCategoryResource& resource);
  // Always refused: the service has no whole-category write.
  Status ReplaceCategory() const;
  // Mirrors a change of the service's category (Create, Update and Delete alike, as an Update).
  void OnGameSettingsEvent(const PluginResourceEvent& event);
  void OnInputSettingsEvent(const PluginResourceEvent& event);

 private:
  void Mirror(std::string_view category, const BindingProperty& data);

  PluginBase& frame_;
  PreferenceStore& store_;
  bool& gameSettingsSavePending_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_GAME_SETTINGS_BRIDGE_H_
