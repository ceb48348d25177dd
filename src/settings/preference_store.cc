#include "settings/preference_store.h"

#include <string>

#include "runtime/log_record.h"
#include "runtime/logger.h"
#include "settings/owner_record.h"
#include "settings/preference_file.h"
#include "settings/settings_log.h"

namespace Varn::Client::Settings {
namespace {

constexpr char kLoadFailed[] =
    "Failed to load \"%s\" \"%s\" settings file: \"%s\".  Attempting to continue.";
constexpr char kAbandonedRemoved[] =
    "Removed %llu temporary files that interrupted saves of \"%s\" left behind.";
constexpr std::string_view kReadyPath = "/zek-settings/v2/ready";
constexpr std::string_view kSaveFailedAnswer = "Failed to save qev preferences. ";
constexpr std::string_view kUnsupportedHead = "PP type ";
constexpr std::string_view kUnsupportedTail = " is not supported by settings backend.";
// Service Unavailable: the write may be sent again once the account phase has loaded the file
// (the ready event).
constexpr uint32_t kAccountNotLoadedStatus = 503;
constexpr std::string_view kAccountNotLoadedHead = "zek-settings: The ";
constexpr std::string_view kAccountNotLoadedTail =
    " preferences file is not loaded yet (it loads after login); nothing was saved.";
constexpr std::string_view kReplaceSaveFailedTelemetry =
    "replace_save_qev_preferences_failed_account";
constexpr std::string_view kReplaceSaveFailedMessage =
    "Failed to save qev preferences during replace.";

constexpr std::string_view kLoadSucceededEvent = "load_qev_preferences_succeeded_";
constexpr std::string_view kLoadFailedEvent = "load_qev_preferences_failed_";
constexpr std::string_view kSaveFailedEvent = "save_qev_preferences_failed_";
// The telemetry event about preference files, and its one field.
constexpr std::string_view kPreferencesTelemetryEvent = "qev__preferences__event";
constexpr std::string_view kPreferencesTelemetryField = "event_name";

std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace

void PreferenceStore::PublishCategory(std::string_view category, std::string_view kind,
                                      std::string_view ppType, const BindingProperty& record) {
  const std::string v1 = Concat({"/zek-settings/v1/", kind, "/", category});
  const std::string v2 = kind == kAccountKind
                             ? Concat({"/zek-settings/v2/account/", ppType, "/", category})
                             : Concat({"/zek-settings/v2/local/", category});
  frame_.PublishResourceEvent(PluginResourceEventType::Update, {v1, v2}, record);
}

void PreferenceStore::LoadPreferences(std::string_view path, BindingProperty& target,
                                      std::string_view kind, std::string_view ppType) {
  // A save cut short by a crash or a kill leaves its temporary file beside the preference file;
  // nothing else would ever remove it, so each start clears those whose writer is gone.
  if (const size_t removed = RemoveAbandonedTemporaryFiles(path); removed != 0) {
    const std::string path_text(path);
    Log(kLogWarning, kSettingsLogCategory, 0, kAbandonedRemoved,
        static_cast<unsigned long long>(removed), path_text.c_str());
  }
  PreferenceFileLoad load = LoadPreferenceFile(path);
  switch (load.state) {
    case PreferenceFileLoad::State::kMissing:
      return;
    case PreferenceFileLoad::State::kFailed: {
      saver_.LoadFailed(path);
      SendPreferencesTelemetry(Concat({kLoadFailedEvent, ppType, "_", kind}));
      const std::string type(ppType), kind_text(kind), path_text(path);
      Log(kLogError, kSettingsLogCategory, 0, kLoadFailed, type.c_str(), kind_text.c_str(),
          path_text.c_str());
      return;
    }
    case PreferenceFileLoad::State::kLoaded:
      break;
  }
  saver_.Loaded(path);
  target = std::move(load.root);
  target.ForEachMember([&](std::string_view category, const BindingProperty& record) {
    if (IsAnnouncedCategory(record)) PublishCategory(category, kind, ppType, record);
  });
  SendPreferencesTelemetry(Concat({kLoadSucceededEvent, kind}));
}

void PreferenceStore::LoadLocalPreferences() {
  std::optional<std::string> path = paths_.LocalPreferencesFilePath();
  if (!path) {
    skippedLoads_.emplace();
    return;
  }
  skippedLoads_.erase(std::string());
  LoadPreferences(*path, state_.localData, kLocalKind, {});
}

void PreferenceStore::LoadAccountPreferences(std::string_view ppType) {
  loadedAccountTypes_.emplace(ppType);
  std::optional<std::string> path = paths_.PreferenceFilePath(ppType);
  if (path) {
    if (auto it = skippedLoads_.find(ppType); it != skippedLoads_.end()) skippedLoads_.erase(it);
    LoadPreferences(*path, AccountRoot(ppType), kAccountKind, ppType);
  } else {
    AccountRoot(ppType);
    skippedLoads_.emplace(ppType);
  }
  // A file that could not be read still counts as loaded: readiness must not hang on it.
  MarkReadyIfComplete(ppType);
}

void PreferenceStore::MarkReadyIfComplete(std::string_view ppType) {
  if (state_.settingsReady) return;
  if (PreferenceType* type = registry_.Find(ppType)) type->initialised = true;
  if (!registry_.AllInitialised()) return;
  state_.settingsReady = true;
  BindingProperty ready;
  ready.SetBool(true);
  frame_.PublishResourceEvent(PluginResourceEventType::Update, kReadyPath, ready);
}

StatusOr<const BindingProperty*> PreferenceStore::FindAccountCategory(
    std::string_view ppType, std::string_view category) const {
  if (registry_.Find(ppType) == nullptr) {
    return Status::Internal(Concat({kUnsupportedHead, ppType, kUnsupportedTail}));
  }
  static const BindingProperty kNotLoaded;
  auto it = state_.accountData.find(ppType);
  return FindSettingCategory(it == state_.accountData.end() ? kNotLoaded : it->second, category);
}

StatusOr<const BindingProperty*> PreferenceStore::FindLocalCategory(std::string_view category) {
  // While the local file could not be read for want of its path, its categories are unknown,
  // not absent: the read asks for the path again instead of answering defaults.
  if (skippedLoads_.contains(std::string_view()) && !PathForWrite({})) {
    return Status::Internal(std::string(kNoCommandLineMessage));
  }
  return FindSettingCategory(state_.localData, category);
}

Status PreferenceStore::PatchAccountCategory(std::string_view ppType, std::string_view category,
                                             const Api::SettingCategoryResource& resource) {
  StatusOr<std::string> path = AccountPathForWrite(ppType);
  if (!path.ok()) return std::move(path).status();
  return PatchSettingCategory(category, resource, path.value(), AccountRoot(ppType), kAccountKind,
                              ppType);
}

Status PreferenceStore::PatchLocalCategory(std::string_view category,
                                           const Api::SettingCategoryResource& resource) {
  std::optional<std::string> path = PathForWrite({});
  if (!path) return Status::Internal(std::string(kNoCommandLineMessage));
  return PatchSettingCategory(category, resource, *path, state_.localData, kLocalKind, {});
}

Status PreferenceStore::PatchSettingCategory(std::string_view category,
                                             const Api::SettingCategoryResource& resource,
                                             std::string_view path, BindingProperty& target,
                                             std::string_view kind, std::string_view ppType) {
  if (Status patched = ApplyCategoryPatch(target, category, resource.schemaVersion, resource.data);
      !patched.ok()) {
    return patched;
  }
  if (!saver_.Save(path, target, category).ok()) {
    SendPreferencesTelemetry(Concat({kSaveFailedEvent, kind}));
    return Status::Internal(Concat({kSaveFailedAnswer, kind}));
  }
  PublishCategory(category, kind, ppType, target.Find(category));
  if (kind == kAccountKind) MarkModified(ppType);
  return Status::Ok();
}

Status PreferenceStore::ReplaceSettingCategory(std::string_view ppType, std::string_view category,
                                               const Api::SettingCategoryResource& resource) {
  StatusOr<std::string> path = AccountPathForWrite(ppType);
  if (!path.ok()) return std::move(path).status();

  BindingProperty& root = AccountRoot(ppType);
  BindingProperty& record = root.Field(category);
  record.Field(kSchemaVersionKey).SetSigned(resource.schemaVersion);
  BindingProperty& data = record.Field(kDataKey);
  data.Reset();
  // A merge into nothing copies a structure (less members with an empty name); anything else
  // would merge into nothing at all, so it is stored as sent rather than silently dropped.
  if (resource.data.GetType() == BindingPropertyType::Structure) {
    MergeSettingsData(data, resource.data);
  } else {
    data = resource.data;
  }

  if (!saver_.Save(path.value(), root, category).ok()) {
    // The new value stays in memory, so the next successful save of the file writes it.
    SendPreferencesTelemetry(kReplaceSaveFailedTelemetry);
    return Status::Internal(std::string(kReplaceSaveFailedMessage));
  }
  MarkModified(ppType);
  PublishCategory(category, kAccountKind, ppType, AccountRoot(ppType).Find(category));
  return Status::Ok();
}

std::optional<std::string> PreferenceStore::PathForWrite(std::string_view ppType) {
  const bool local = ppType.empty();
  std::optional<std::string> path =
      local ? paths_.LocalPreferencesFilePath() : paths_.PreferenceFilePath(ppType);
  if (!path) return std::nullopt;
  // The file was never read because its path was unknown; writing the memory copy now would
  // replace everything the player stored with the few categories written since.
  if (auto it = skippedLoads_.find(ppType); it != skippedLoads_.end()) {
    skippedLoads_.erase(it);
    LoadPreferences(*path, local ? state_.localData : AccountRoot(ppType),
                    local ? kLocalKind : kAccountKind, ppType);
  }
  return path;
}

StatusOr<std::string> PreferenceStore::AccountPathForWrite(std::string_view ppType) {
  if (registry_.Find(ppType) == nullptr) {
    return Status::Internal(Concat({kUnsupportedHead, ppType, kUnsupportedTail}));
  }
  std::optional<std::string> path = PathForWrite(ppType);
  if (!path) return Status::Internal(std::string(kNoCommandLineMessage));
  if (!loadedAccountTypes_.contains(ppType)) {
    return Status::Error(kAccountNotLoadedStatus,
                         Concat({kAccountNotLoadedHead, ppType, kAccountNotLoadedTail}));
  }
  return std::move(*path);
}

void PreferenceStore::MarkModified(std::string_view ppType) {
  registry_.SetOwner(ppType, state_.loginSession.accountId, registry_.OwnerTimestamp(ppType), true);
}

void PreferenceStore::SendPreferencesTelemetry(std::string_view eventName) {
  BindingProperty fields;
  fields.Field(kPreferencesTelemetryField).SetString(eventName);
  // The sender completes at once and its outcome is of no interest here.
  (void)frame_.SendTelemetryEvent(kPreferencesTelemetryEvent, fields);
}

BindingProperty& PreferenceStore::AccountRoot(std::string_view ppType) {
  auto it = state_.accountData.find(ppType);
  if (it == state_.accountData.end())
    it = state_.accountData.emplace(ppType, BindingProperty()).first;
  return it->second;
}

}  // namespace Varn::Client::Settings
