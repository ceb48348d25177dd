#include "settings/foreign_file_reset.h"

#include <string>

#include "binding/file_system.h"
#include "runtime/log_record.h"
#include "runtime/logger.h"
#include "settings/settings_log.h"

namespace Varn::Client::Settings {
namespace {

constexpr const char* kResetWarning =
    "local file belongs to another player, resetting file %llu %llu %s";
constexpr const char* kResetCopyFailed =
    "Failed to keep a copy of the reset preferences file: \"%s\" - %s.";
constexpr const char* kResetFailed =
    "Failed to reset preferences file: \"%s\" - %s. It is not loaded for this player.";
constexpr std::string_view kResetCopyInfix = ".reset-";
constexpr std::string_view kV1DidResetPath = "/zek-settings/v1/account/didreset";
constexpr std::string_view kV2DidResetPrefix = "/zek-settings/v2/didreset/";

}  // namespace

bool ForeignFileReset::ResetIfForeignOwner(std::string_view ppType) {
  const PreferenceType* type = registry_.Find(ppType);
  if (type == nullptr) return true;
  const uint64_t owner = type->owner.accountId;
  const uint64_t account = loginSession_.accountId;
  if (owner == 0 || account == 0 || owner == account) return true;

  std::optional<std::string> path = paths_.PreferenceFilePath(ppType);
  // Without the command line there is no path, so nothing can be loaded either; the report is
  // made already.
  if (!path) return false;
  std::string type_name(ppType);
  Log(kLogWarning, kSettingsLogCategory, 0, kResetWarning, static_cast<unsigned long long>(owner),
      static_cast<unsigned long long>(account), type_name.c_str());

  std::string foreign;
  if (ReadWholeFile(*path, foreign).IsOk() && !foreign.empty()) {
    std::string copy = *path + std::string(kResetCopyInfix) + std::to_string(owner);
    FileStatus kept = WriteFileAtomically(copy, foreign, FileAccess::kOwnerOnly);
    // The reset goes on without the copy: the other player's settings must not be shown.
    if (!kept.IsOk()) {
      Log(kLogError, kSettingsLogCategory, 0, kResetCopyFailed, copy.c_str(),
          kept.Message().c_str());
    }
  }
  (void)CreateParentFolders(*path);
  FileStatus emptied = WriteFileAtomically(*path, "");
  if (!emptied.IsOk()) {
    // The foreign file is still whole: keep its owner record so that the next phase resets it
    // again, and announce nothing.
    Log(kLogError, kSettingsLogCategory, 0, kResetFailed, path->c_str(), emptied.Message().c_str());
    return false;
  }
  LogWriteWarning(emptied);

  registry_.SetOwner(ppType, 0, 0, false);
  PreferenceType* reset = registry_.Find(ppType);
  if (reset == nullptr) return true;
  reset->fileReset = true;
  // The v1 path names no type, so a reset of any type is announced there too.
  BindingProperty value;
  value.SetBool(true);
  frame_.PublishResourceEvent(PluginResourceEventType::Update, kV1DidResetPath, value);
  frame_.PublishResourceEvent(PluginResourceEventType::Update,
                              std::string(kV2DidResetPrefix) + type_name, value);
  return true;
}

void ForeignFileReset::LoadAfterOwnerCheck(std::string_view ppType) {
  if (ResetIfForeignOwner(ppType)) {
    store_.LoadAccountPreferences(ppType);
  } else {
    store_.MarkReadyIfComplete(ppType);
  }
}

}  // namespace Varn::Client::Settings
