#include "settings/preference_file_saver.h"

#include "settings/preference_file.h"
#include "settings/settings_log.h"

namespace Varn::Client::Settings {
namespace {

constexpr char kSaveFailed[] = "Failed to save qev preferences file: \"%s\" - %s.";
constexpr char kCorruptKept[] =
    "Kept the unreadable preferences file \"%s\" as \"%s\" before replacing it.";
constexpr char kCorruptNotKept[] =
    "Could not keep the unreadable preferences file \"%s\" as \"%s\" (%s); it is not replaced.";

}  // namespace

void PreferenceFileSaver::Loaded(std::string_view path) {
  // A download may have replaced an unreadable file.
  if (auto it = failedLoads_.find(path); it != failedLoads_.end()) failedLoads_.erase(it);
  if (auto it = savedTexts_.find(path); it != savedTexts_.end()) savedTexts_.erase(it);
}

Status PreferenceFileSaver::Save(std::string_view path, const BindingProperty& value,
                                 std::string_view category) {
  const std::string path_text(path);
  // Marked before anything can fail: the memory copy has changed whether or not this save
  // goes through, and the next save must write the category as it is then.
  auto cached = savedTexts_.find(path);
  if (cached == savedTexts_.end())
    cached = savedTexts_.emplace(path_text, PreferenceTextCache{}).first;
  cached->second.Changed(category);
  if (auto it = failedLoads_.find(path); it != failedLoads_.end()) {
    const std::string copy = path_text + std::string(kCorruptSuffix);
    FileStatus kept = KeepCorruptCopy(path);
    if (!kept.IsOk()) {
      Log(kLogError, kSettingsLogCategory, 0, kCorruptNotKept, path_text.c_str(), copy.c_str(),
          kept.Message().c_str());
      return Status::Internal(kept.Message());
    }
    Log(kLogError, kSettingsLogCategory, 0, kCorruptKept, path_text.c_str(), copy.c_str());
    failedLoads_.erase(it);
  }
  FileStatus saved = SavePreferenceFileText(path, cached->second.Text(value));
  if (!saved.IsOk()) {
    Log(kLogError, kSettingsLogCategory, 0, kSaveFailed, path_text.c_str(),
        saved.Message().c_str());
    return Status::Internal(saved.Message());
  }
  LogWriteWarning(saved);
  return Status::Ok();
}

}  // namespace Varn::Client::Settings
