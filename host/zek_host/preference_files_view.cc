/*
 * Serves GET /host/v1/files, reporting each of four settings-file locations in kSpots order. Each
 * entry gives its resolved path, the copies beside it, its size, modified time, hash and either
 * the parsed content or the load error. A path comes from the install directory unless a matching
 * --option=value command-line argument overrides it. Register's handler captures this, so the view
 * must outlive the runtime's use of it.
 */
#include "host/zek_host/preference_files_view.h"

#include <chrono>
#include <filesystem>

#include "binding/file_system.h"
#include "host/services/player_preferences_cloud.h"
#include "host/services/service_values.h"
#include "settings/preference_file.h"

namespace Varn::Host {
namespace {

constexpr std::string_view kFilesPath = "/host/v1/files";

// The settings plugin's files: the local one (no preference type, no owner record), then the
// account types in the order the plugin registers them.
struct FileSpot {
  // Empty for the local file, which has no preference type.
  const char* ppType;
  const char* relativePath;
  const char* overrideOption;
  // Empty for the local file, which has no owner record.
  const char* ownerKey;
};
// The order of this table is the order of the "files" list in the answer.
constexpr FileSpot kSpots[] = {
    {"", "Config/QEVLocalPreferences.yaml", "local-preferences-file-path", ""},
    {"QEVPreferences", "Config/QEVAccountPreferences.yaml", "account-preferences-file-path",
     "qev-settings"},
    {"EsportsPreferences", "Config/EsportsPreferences.yaml", "esports-preferences-file-path",
     "esports-settings"},
    {"PerksPreferences", "Config/PerksPreferences.yaml", "perks-preferences-file-path",
     "perks-settings"},
};

// Converts the file clock to the system clock and gives milliseconds since the Unix epoch. Times
// before the epoch are clamped to 0.
uint64_t Milliseconds(std::filesystem::file_time_type time) {
  auto since = std::chrono::file_clock::to_sys(time).time_since_epoch();
  return static_cast<uint64_t>(
      std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

// The copies the plugin keeps beside `path`: every regular file named after it plus a suffix.
BindingProperty KeptCopies(const std::filesystem::path& path) {
  BindingProperty copies;
  copies.MakeCollection();
  std::error_code error;
  // For "QEVAccountPreferences.yaml" the prefix is "QEVAccountPreferences.yaml.", so the file
  // itself never matches.
  std::string prefix = path.filename().string() + ".";
  // If the directory is missing or unreadable, `error` is set and the loop does nothing, giving an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
    std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !entry.is_regular_file(error)) continue;
    BindingProperty& copy = copies.Append();
    copy.Field("path").SetString(entry.path().string());
    // The suffix keeps the leading dot: "QEVAccountPreferences.yaml.bak" gives ".bak".
    copy.Field("suffix").SetString(name.substr(prefix.size() - 1));
    copy.Field("size").SetUnsigned(entry.file_size(error));
    copy.Field("modified").SetUnsigned(Milliseconds(entry.last_write_time(error)));
  }
  return copies;
}

}  // namespace

PreferenceFilesView::PreferenceFilesView(std::vector<std::string> command_line_args,
                                         std::string install_dir)
    : args_(std::move(command_line_args)), installDir_(std::move(install_dir)) {}

void PreferenceFilesView::Register(HostRuntime& runtime) {
  // Any path other than the exact one that reaches this handler is answered with 404.
  runtime.AddService(PLUGIN_METHOD_GET, std::string(kFilesPath),
                     [this](const ServiceRequest& request) {
                       if (request.path != kFilesPath) {
                         return ErrorAnswer(404, std::string(request.path) + " not found");
                       }
                       return ValueAnswer(Files());
                     });
}

BindingProperty PreferenceFilesView::Files() const {
  BindingProperty answer;
  BindingProperty& files = answer.Field("files");
  files.MakeCollection();
  for (const FileSpot& spot : kSpots) {
    std::string path = (std::filesystem::path(installDir_) / spot.relativePath).string();
    std::string prefix = std::string("--") + spot.overrideOption + "=";
    // The first matching argument wins, and its value is used as given, not joined to the install
    // directory.
    for (const std::string& arg : args_) {
      if (arg.starts_with(prefix)) {
        path = arg.substr(prefix.size());
        break;
      }
    }
    BindingProperty& file = files.Append();
    file.Field("ppType").SetString(spot.ppType);
    file.Field("ownerKey").SetString(spot.ownerKey);
    file.Field("path").SetString(path);
    // Kept copies are listed even when the file itself is missing.
    file.Field("keptCopies") = KeptCopies(path);
    std::string text;
    // An absent or unreadable file is reported as "missing", with no size, time or hash.
    if (!IsExistingFile(path) || !ReadWholeFile(path, text).IsOk()) {
      file.Field("state").SetString("missing");
      continue;
    }
    std::error_code error;
    file.Field("size").SetUnsigned(text.size());
    // Any error from last_write_time is ignored here.
    file.Field("modified").SetUnsigned(Milliseconds(std::filesystem::last_write_time(path, error)));
    file.Field("sha256").SetString(TextHash(text));
    // The file is read a second time here, so it can change or vanish between the two reads. Size
    // and hash come from the first read.
    Client::Settings::PreferenceFileLoad load = Client::Settings::LoadPreferenceFile(path);
    if (load.state == Client::Settings::PreferenceFileLoad::State::kLoaded) {
      file.Field("state").SetString("loaded");
      file.Field("root") = std::move(load.root);
    } else if (load.state == Client::Settings::PreferenceFileLoad::State::kFailed) {
      file.Field("state").SetString("broken");
      file.Field("error").SetString(load.error);
    } else {
      file.Field("state").SetString("missing");  // removed since it was read
    }
  }
  return answer;
}

}  // namespace Varn::Host
