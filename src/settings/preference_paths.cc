/*
 * Works out where preference files live. The command-line arguments and the install folder are
 * each fetched from the host and cached. A "--<flag>=value" argument gives a file's path as
 * written; otherwise the type's relative path is joined to the install folder. When the arguments
 * cannot be fetched, both path getters return nullopt, and GetCommandLineArgs has already reported
 * it.
 */
#include "settings/preference_paths.h"

#include "runtime/assert_report.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr std::string_view kCommandLineArgsPath = ZEK_COMMAND_LINE_ARGS_PATH;
constexpr std::string_view kInstallDirPath = ZEK_DATA_STORE_INSTALL_DIR_PATH;
constexpr std::string_view kLocalOverrideFlag = "local-preferences-file-path";
constexpr std::string_view kLocalDefaultPath = "Config/QEVLocalPreferences.yaml";

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Appends one path component: a component that is absolute (a leading slash, or a drive letter
// before ':') starts afresh; backslashes become slashes.
void AppendComponent(std::string& joined, std::string_view component) {
  // A colon in the second character counts as absolute. For example, joining "C:\Games" and then
  // "Config/QEVLocalPreferences.yaml" gives "C:/Games/Config/QEVLocalPreferences.yaml".
  const bool absolute = (!component.empty() && IsSlash(component[0])) ||
                        (component.size() > 1 && component[1] == ':');
  if (absolute) {
    joined.clear();
  } else if (!joined.empty() && !IsSlash(joined.back())) {
    joined += '/';
  }
  for (char c : component) joined += c == '\\' ? '/' : c;
}

}  // namespace

const std::vector<std::string>* PreferencePaths::GetCommandLineArgs() {
  // Only a successful fetch is cached, so after a failure each call asks the host again and
  // reports again.
  if (commandLineArgs_) return &*commandLineArgs_;
  TypedCallResult<std::vector<std::string>> fetched =
      frame_.CallFunction<std::vector<std::string>>(PLUGIN_METHOD_GET, kCommandLineArgsPath);
  if (fetched.error || !fetched.data) {
    AssertFailed(kAssertCommandLineParams, kCommandLineParamsDescription);
    return nullptr;
  }
  commandLineArgs_ = std::move(*fetched.data);
  return &*commandLineArgs_;
}

const std::string& PreferencePaths::GetInstallDir() {
  if (installDir_) return *installDir_;
  TypedCallResult<std::string> fetched =
      frame_.CallFunction<std::string>(PLUGIN_METHOD_GET, kInstallDirPath);
  // Without an answer the default paths stay relative; asking again would not help.
  installDir_ = fetched.data ? std::move(*fetched.data) : std::string();
  return *installDir_;
}

std::optional<std::string> PreferencePaths::FindCommandLineOption(
    std::string_view name, const std::vector<std::string>& arguments) {
  // "foo" and "--foo" both become "--foo=". The first matching argument wins, a bare "--foo" never
  // matches, and "--foo=" gives an empty path.
  std::string prefix = name.starts_with("--") ? std::string(name) : "--" + std::string(name);
  prefix += '=';
  for (const std::string& argument : arguments) {
    if (argument.starts_with(prefix)) return argument.substr(prefix.size());
  }
  return std::nullopt;
}

std::string PreferencePaths::ResolveInstallPath(std::string_view relative) {
  const std::string& dir = GetInstallDir();
  // Without an install folder, the path stays relative to the process's working folder.
  if (dir.empty()) return std::string(relative);
  // The joined path is used whole: it is not cut to a platform's path limit, since a cut path
  // would name another file.
  std::string joined;
  joined.reserve(dir.size() + 1 + relative.size());
  AppendComponent(joined, dir);
  AppendComponent(joined, relative);
  return joined;
}

std::optional<std::string> PreferencePaths::LocalPreferencesFilePath() {
  const std::vector<std::string>* arguments = GetCommandLineArgs();
  if (arguments == nullptr) return std::nullopt;
  if (std::optional<std::string> given = FindCommandLineOption(kLocalOverrideFlag, *arguments)) {
    return given;
  }
  return ResolveInstallPath(kLocalDefaultPath);
}

std::optional<std::string> PreferencePaths::PreferenceFilePath(std::string_view ppType) {
  // A type that is not registered still gets a path, from a default-constructed PreferenceType's
  // flag and file path.
  static const PreferenceType kUnknownType;
  const PreferenceType* found = registry_.Find(ppType);
  const PreferenceType& type = found != nullptr ? *found : kUnknownType;
  const std::vector<std::string>* arguments = GetCommandLineArgs();
  if (arguments == nullptr) return std::nullopt;
  // An override is returned as written: it is neither joined to the install folder nor converted
  // to forward slashes.
  if (std::optional<std::string> given = FindCommandLineOption(type.overrideFlag, *arguments)) {
    return given;
  }
  return ResolveInstallPath(type.filepath);
}

}  // namespace Varn::Client::Settings
