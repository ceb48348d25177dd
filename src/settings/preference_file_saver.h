// PreferenceFileSaver: writes preference files whole and crash-safe, with CR LF line ends.
//
// A save re-emits only the category written since the file's text was last made (the rest comes
// from PreferenceTextCache), and the first save over a file that failed to load in this run keeps
// its bytes as "<path>.corrupt" first: they may still be a player's settings that a person or a
// later version can recover.
#ifndef ZEK_SETTINGS_PREFERENCE_FILE_SAVER_H_
#define ZEK_SETTINGS_PREFERENCE_FILE_SAVER_H_

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "binding/binding_property.h"
#include "runtime/status.h"
#include "settings/preference_text_cache.h"

namespace Varn::Client::Settings {

class PreferenceFileSaver {
 public:
  // The file at `path` was loaded into a new memory copy: its old text is stale, and the file on
  // disk is readable again, so there is nothing to keep.
  void Loaded(std::string_view path);
  // The file at `path` exists but could not be loaded.
  void LoadFailed(std::string_view path) { failedLoads_.emplace(path); }

  // Writes `value` whole to `path`; fails (logged) with the writer's message, and then the
  // file is unchanged.
  // REQUIRES: since the last save or load of `path`, `value` changed in `category` alone.
  Status Save(std::string_view path, const BindingProperty& value, std::string_view category);

 private:
  // Paths of files that exist but failed to load in this run.
  std::set<std::string, std::less<>> failedLoads_;
  // The text of each preference file as last made, by path.
  std::map<std::string, PreferenceTextCache, std::less<>> savedTexts_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_FILE_SAVER_H_
