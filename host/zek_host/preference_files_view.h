// PreferenceFilesView: GET /host/v1/files, what the console shows of the settings plugin's files:
// for the local file and each account preference type, where the file is, its size, last save
// and SHA-256, whether it loads (by the plugin's own file rules), its categories, and the copies
// kept beside it (".corrupt", ".reset-<accountId>", ".unsynced"). The plugin has no route that
// lists categories, and the files on disk are what a player keeps, so the host reads them.
//
// Paths are found as the plugin finds them: a "--<option>=<path>" argument of the host names the
// file exactly, else the default below the installation directory.
#ifndef ZEK_HOST_ZEK_HOST_PREFERENCE_FILES_VIEW_H_
#define ZEK_HOST_ZEK_HOST_PREFERENCE_FILES_VIEW_H_

#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "host/runtime/host_runtime.h"

namespace Varn::Host {

class PreferenceFilesView {
 public:
  PreferenceFilesView(std::vector<std::string> command_line_args, std::string install_dir);
  // Serves GET /host/v1/files on the host thread, so that a listing never sees a plugin's save
  // half done.
  void Register(HostRuntime& runtime);
  // {"files": [{"ppType", "ownerKey", "path", "state": "missing" | "loaded" | "broken", ...}]}
  BindingProperty Files() const;

 private:
  std::vector<std::string> args_;
  std::string installDir_;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_PREFERENCE_FILES_VIEW_H_
