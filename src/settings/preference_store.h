// PreferenceStore: the preference files as the plugin holds them (`localData`, and `accountData`
// keyed by preference type) and every change to them: loading, reading, partial writes, replaces
// and saves, with the events, telemetry, log lines and owner records around them. The file rules
// themselves are preference_file.h's.
//
// Writes answer a Status whose code and message are the route's answer. A write to an account
// file waits for the account phase to load that file for the player logged in now (503 until
// then), so a memory copy that holds nothing of the file, or another player's, is never saved.
// Every reference given to the constructor must outlive the store.
#ifndef ZEK_SETTINGS_PREFERENCE_STORE_H_
#define ZEK_SETTINGS_PREFERENCE_STORE_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "plugin/plugin_base.h"
#include "runtime/status.h"
#include "settings/preference_file_saver.h"
#include "settings/preference_paths.h"
#include "settings/preference_type_registry.h"
#include "settings/settings_api_types.h"

namespace Varn::Client::Settings {

// `accountData`: preference type to that type's file root. Each root owns its storage, so a
// file loaded (or downloaded) moves in without a copy of its tree.
using AccountFiles = std::map<std::string, BindingProperty, std::less<>>;

class PreferenceStore {
 public:
  static constexpr std::string_view kLocalKind = "local";
  static constexpr std::string_view kAccountKind = "account";
  // The answer of every operation that needs a file path when the command line is unavailable.
  static constexpr std::string_view kNoCommandLineMessage = "Failed to get commandLineParams";

  struct State {
    AccountFiles& accountData;
    BindingProperty& localData;
    bool& settingsReady;
    const Api::LoginSession& loginSession;
  };
  PreferenceStore(PluginBase& frame, PreferenceTypeRegistry& registry, PreferencePaths& paths,
                  State state)
      : frame_(frame), registry_(registry), paths_(paths), state_(state) {}

  // ---- Loading ----
  void LoadLocalPreferences();
  // Loads the account file of `ppType` for the player logged in now, and counts the type as
  // loaded (even when its file could not be read: readiness must not hang on it).
  void LoadAccountPreferences(std::string_view ppType);
  // Marks the type initialised; the first time every type is, publishes ready once.
  void MarkReadyIfComplete(std::string_view ppType);
  // Another player logged in: no account file in memory is theirs until it is loaded again.
  void ForgetLoadedAccountTypes() { loadedAccountTypes_.clear(); }

  // ---- Reads and writes, as the routes answer them ----
  // A category's stored record, read in place: null when the file holds none (or an empty one),
  // whose answer is the default record. The pointer is good until the next write.
  [[nodiscard]] StatusOr<const BindingProperty*> FindAccountCategory(
      std::string_view ppType, std::string_view category) const;
  [[nodiscard]] StatusOr<const BindingProperty*> FindLocalCategory(std::string_view category);
  Status PatchAccountCategory(std::string_view ppType, std::string_view category,
                              const Api::SettingCategoryResource& resource);
  Status PatchLocalCategory(std::string_view category,
                            const Api::SettingCategoryResource& resource);
  // Replaces the category's record whole: version and data as sent (a structure copied as a
  // merge into nothing would copy it), then save, owner record and events.
  Status ReplaceSettingCategory(std::string_view ppType, std::string_view category,
                                const Api::SettingCategoryResource& resource);

  // ---- Shared with the account phase and the bridge ----
  // Update events of one category record: the v1 path of its kind, then the v2 path.
  void PublishCategory(std::string_view category, std::string_view kind, std::string_view ppType,
                       const BindingProperty& record);
  // Records that the account file of `ppType` holds changes of the player logged in now that
  // were not uploaded yet; the server copy it started from stays the same.
  void MarkModified(std::string_view ppType);
  void SendPreferencesTelemetry(std::string_view eventName);

 private:
  void LoadPreferences(std::string_view path, BindingProperty& target, std::string_view kind,
                       std::string_view ppType);
  Status PatchSettingCategory(std::string_view category,
                              const Api::SettingCategoryResource& resource, std::string_view path,
                              BindingProperty& target, std::string_view kind,
                              std::string_view ppType);
  // The path to write the file of `ppType` (the local file for an empty type), after loading
  // the file first when its load was skipped because the path was unknown; nothing when the
  // command line is still unavailable.
  std::optional<std::string> PathForWrite(std::string_view ppType);
  // The same for an account type, refused for an unknown type, without a command line, or
  // before the account phase has loaded the file in this run.
  [[nodiscard]] StatusOr<std::string> AccountPathForWrite(std::string_view ppType);
  // The `accountData` member of a registered type, created Empty when missing.
  BindingProperty& AccountRoot(std::string_view ppType);

  PluginBase& frame_;
  PreferenceTypeRegistry& registry_;
  PreferencePaths& paths_;
  State state_;
  PreferenceFileSaver saver_;
  // Loads skipped because the command line was unavailable, by preference type ("" for the
  // local file); the first operation that gets the path loads the file before writing it.
  std::set<std::string, std::less<>> skippedLoads_;
  // Preference types whose account file the account phase has loaded (or found unreadable or
  // missing) for the player logged in now. Until then the memory copy holds nothing of the file,
  // or another player's, and saving it would replace every category on disk with the few
  // written since, or give that player's settings to this one.
  std::set<std::string, std::less<>> loadedAccountTypes_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_STORE_H_
