// PreferencePaths: where the preference files are. The host's command line and installation
// directory are fetched once and kept (`commandLineArgs`, `installDir`); an option on the command
// line names a file outright, else the file is the default path inside the installation.
//
// A path is never guessed: while the command line cannot be fetched every path is nothing, and
// the next request asks the host again.
#ifndef ZEK_SETTINGS_PREFERENCE_PATHS_H_
#define ZEK_SETTINGS_PREFERENCE_PATHS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/plugin_base.h"
#include "settings/preference_type_registry.h"

namespace Varn::Client::Settings {

class PreferencePaths {
 public:
  // Every reference must outlive this object; the two caches are the plugin's state members.
  PreferencePaths(PluginBase& frame, const PreferenceTypeRegistry& registry,
                  std::optional<std::vector<std::string>>& commandLineArgs,
                  std::optional<std::string>& installDir)
      : frame_(frame),
        registry_(registry),
        commandLineArgs_(commandLineArgs),
        installDir_(installDir) {}

  // The value of "--<name>=<value>" in `arguments` (first match wins), or nothing.
  static std::optional<std::string> FindCommandLineOption(
      std::string_view name, const std::vector<std::string>& arguments);

  // The local file's path; nothing when the command line is unavailable.
  std::optional<std::string> LocalPreferencesFilePath();
  // The account file's path of `ppType` (an unknown type has the empty default and no option);
  // nothing when the command line is unavailable.
  std::optional<std::string> PreferenceFilePath(std::string_view ppType);

 private:
  // The command-line arguments, or null (after the assertion report) when they cannot be had.
  const std::vector<std::string>* GetCommandLineArgs();
  // The installation directory, fetched once; the empty text when unavailable.
  const std::string& GetInstallDir();
  // `relative` joined onto the installation directory, whole; unchanged when that is empty.
  std::string ResolveInstallPath(std::string_view relative);

  PluginBase& frame_;
  const PreferenceTypeRegistry& registry_;
  std::optional<std::vector<std::string>>& commandLineArgs_;
  std::optional<std::string>& installDir_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_PATHS_H_
