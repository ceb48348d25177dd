// PreferenceTypeRegistry: the account preference types of this run (`ppTypeRegistry`), one typed
// entry per type, and the owner record of each as read from and written to the host's data store.
//
// An entry lives only in memory; the owner record is its one persisted part, kept at
// kInstallSettingsPath + the type's datastoreKey in the layout of owner_record.h. Walks are in
// key order (byte order of the type's name), the order every account pass follows.
#ifndef ZEK_SETTINGS_PREFERENCE_TYPE_REGISTRY_H_
#define ZEK_SETTINGS_PREFERENCE_TYPE_REGISTRY_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/plugin_base.h"
#include "settings/owner_record.h"

namespace Varn::Client::Settings {

// The fixed definition of an account preference type.
struct PreferenceTypeDefinition {
  std::string_view ppType;
  std::string_view filepath;      // relative to the installation directory
  std::string_view overrideFlag;  // the command-line option that names the file instead
  std::string_view datastoreKey;  // the key of the owner record in the data store
};

// The registry entry of one account preference type.
struct PreferenceType {
  std::string ppType;
  std::string filepath;
  std::string overrideFlag;
  std::string datastoreKey;
  OwnerState owner;
  // The file was emptied in this run because it belonged to another account; never cleared.
  bool fileReset = false;
  // The account file was loaded (or found unreadable or missing) for the logged-in account.
  bool initialised = false;
};

class PreferenceTypeRegistry {
 public:
  // `frame` must outlive the registry; it reads and writes the owner records.
  explicit PreferenceTypeRegistry(PluginBase& frame) : frame_(frame) {}

  // The account preference types, in registration order.
  static std::span<const PreferenceTypeDefinition> AccountTypes();

  // Adds (or replaces) the entry of `definition`, with its owner record read from the data store
  // (all zero, after the assertion report, when it cannot be read).
  void Register(const PreferenceTypeDefinition& definition);
  // The entry of `ppType`, or null; never creates one.
  PreferenceType* Find(std::string_view ppType);
  const PreferenceType* Find(std::string_view ppType) const;
  // The registered types, in key order.
  std::vector<std::string> Types() const;
  // The types whose owner record says they hold changes not uploaded yet, in key order.
  std::vector<std::string> ModifiedTypes() const;
  // True when every entry is initialised.
  bool AllInitialised() const;

  // The stored timestamp of `ppType`'s owner record; 0 for a type without an entry.
  uint64_t OwnerTimestamp(std::string_view ppType) const;
  // Records a new owner of `ppType` and writes it to the data store. Nothing happens for a type
  // without an entry, or when the entry already holds these values (so a record whose write
  // failed is not sent again until one of them changes); a failed write is logged.
  void SetOwner(std::string_view ppType, uint64_t accountId, uint64_t timestamp, bool modified);

 private:
  PluginBase& frame_;
  std::map<std::string, PreferenceType, std::less<>> types_;
};

}  // namespace Varn::Client::Settings

#endif  // ZEK_SETTINGS_PREFERENCE_TYPE_REGISTRY_H_
