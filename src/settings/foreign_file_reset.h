// ForeignFileReset: empties an account file that belongs to another player, where the server
// copy of the player logged in now cannot be had (the service is disabled, or its answer failed).
// The player then starts from defaults instead of another player's settings.
//
// The foreign bytes are kept first beside the file as "<file>.reset-<owner accountId>", readable
// by the file's user only, so that support can give the owner back a file that was emptied on a
// shared machine. The file itself is emptied through the crash-safe save: a kill leaves either
// the old bytes or none, never half a file. A reset sets the type's fileReset and announces it.
#ifndef ZEK_SETTINGS_FOREIGN_FILE_RESET_H_
#define ZEK_SETTINGS_FOREIGN_FILE_RESET_H_

#include <string_view>

#include "plugin/plugin_base.h"
#include "settings/preference_paths.h"
#include "settings/preference_store.h"
#include "settings/preference_type_registry.h"
#include "settings/settings_api_types.h"

namespace Varn::Client::Settings {

class ForeignFileReset {
 public:
  // Every reference must outlive this object.
  ForeignFileReset(PluginBase& frame, PreferenceTypeRegistry& registry, PreferencePaths& paths,
                   PreferenceStore& store, const Api::LoginSession& loginSession)
      : frame_(frame),
        registry_(registry),
        paths_(paths),
        store_(store),
        loginSession_(loginSession) {}

  // Empties the file of `ppType` when it belongs to another account. False when the file is
  // foreign and could not be emptied: it must then not be loaded.
  bool ResetIfForeignOwner(std::string_view ppType);
  // Loads the account file unless a reset of a foreign file failed; then only marks it loaded.
  void LoadAfterOwnerCheck(std::string_view ppType);

 private:
  PluginBase& frame_;
  PreferenceTypeRegistry& registry_;
  PreferencePaths& paths_;
  PreferenceStore& store_;
  const Api::LoginSession& loginSession_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_FOREIGN_FILE_RESET_H_
