/*
 * Keeps one in-memory entry per account preference type, built from the fixed definitions by
 * Register, and mirrors each entry's owner record to the host's data store through the frame's GET
 * and POST calls. Register reads the record once. SetOwner changes memory first and then writes,
 * and skips the write when the values are unchanged. The lookups and walks only read the map.
 */
#include "settings/preference_type_registry.h"

#include "runtime/assert_report.h"
#include "runtime/log_record.h"
#include "runtime/logger.h"
#include "settings/settings_log.h"
#include "zek/service_arguments.h"

namespace Varn::Client::Settings {
namespace {

constexpr char kSetOwnerFailed[] = "Failed to set qev-settings-owner: %s";

// Each row gives the type name, the file path under the installation, the command-line option that
// overrides it and the owner-record key, in the field order of PreferenceTypeDefinition.
constexpr PreferenceTypeDefinition kAccountTypes[] = {
    {"QEVPreferences", "Config/QEVAccountPreferences.yaml", "account-preferences-file-path",
     "qev-settings"},
    {"EsportsPreferences", "Config/EsportsPreferences.yaml", "esports-preferences-file-path",
     "esports-settings"},
    {"PerksPreferences", "Config/PerksPreferences.yaml", "perks-preferences-file-path",
     "perks-settings"},
};

// The datastoreKey is appended directly to kInstallSettingsPath, with no separator added.
std::string OwnerRecordPath(const PreferenceType& type) {
  return std::string(kInstallSettingsPath) + type.datastoreKey;
}

}  // namespace

std::span<const PreferenceTypeDefinition> PreferenceTypeRegistry::AccountTypes() {
  return kAccountTypes;
}

void PreferenceTypeRegistry::Register(const PreferenceTypeDefinition& definition) {
  PreferenceType type;
  type.ppType = definition.ppType;
  type.filepath = definition.filepath;
  type.overrideFlag = definition.overrideFlag;
  type.datastoreKey = definition.datastoreKey;
  // The owner record is read only here, at registration. A failed read reports the assertion and
  // leaves the owner in its default state.
  CallResult owner = frame_.CallFunction(PLUGIN_METHOD_GET, OwnerRecordPath(type));
  if (owner.error) {
    AssertFailed(kAssertQevSettings, kQevSettingsDescription);
  } else {
    type.owner = ReadOwnerRecord(owner.value);
  }
  // Registering a name twice replaces the first entry, and its initialised and fileReset flags
  // start over as false.
  types_.insert_or_assign(type.ppType, std::move(type));
}

PreferenceType* PreferenceTypeRegistry::Find(std::string_view ppType) {
  auto it = types_.find(ppType);
  return it == types_.end() ? nullptr : &it->second;
}

const PreferenceType* PreferenceTypeRegistry::Find(std::string_view ppType) const {
  auto it = types_.find(ppType);
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> PreferenceTypeRegistry::Types() const {
  std::vector<std::string> types;
  for (const auto& [name, type] : types_) types.push_back(name);
  return types;
}

std::vector<std::string> PreferenceTypeRegistry::ModifiedTypes() const {
  std::vector<std::string> types;
  for (const auto& [name, type] : types_) {
    if (type.owner.modified) types.push_back(name);
  }
  return types;
}

bool PreferenceTypeRegistry::AllInitialised() const {
  for (const auto& [name, type] : types_) {
    // An empty registry counts as all initialised.
    if (!type.initialised) return false;
  }
  return true;
}

uint64_t PreferenceTypeRegistry::OwnerTimestamp(std::string_view ppType) const {
  const PreferenceType* type = Find(ppType);
  return type != nullptr ? type->owner.timestamp : 0;
}

void PreferenceTypeRegistry::SetOwner(std::string_view ppType, uint64_t accountId,
                                      uint64_t timestamp, bool modified) {
  PreferenceType* type = Find(ppType);
  if (type == nullptr) return;
  const OwnerState owner{accountId, timestamp, modified};
  if (type->owner == owner) return;
  // Memory takes the new owner before the write, so the entry holds it even when the POST fails.
  type->owner = owner;
  std::vector<CallArgument> arguments;
  // The record goes as the single data-store value argument of the POST.
  arguments.push_back(CallArgument{ZEK_DATA_STORE_VALUE_ARGUMENT,
                                   BindingResult(OwnerRecord(accountId, timestamp, modified))});
  CallResult written = frame_.CallFunction(PLUGIN_METHOD_POST, OwnerRecordPath(*type), arguments);
  if (written.error) {
    Log(kLogError, kSettingsLogCategory, 0, kSetOwnerFailed, written.message.c_str());
  }
}

}  // namespace Varn::Client::Settings
