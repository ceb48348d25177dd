/*
 * Implements the preference-file rules with only the binding and file-system helpers. Category
 * records are looked up, with a default for a missing one. A partial write goes through
 * ApplyCategoryPatch, which checks the schema version and then hands the data to
 * MergeSettingsData. Files load as YAML and save as CR LF text by atomic replacement, and both
 * save functions share one path, so an Empty root and an empty text fail the same way.
 */
#include "settings/preference_file.h"

#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"

namespace Varn::Client::Settings {

BindingProperty DefaultCategoryRecord() {
  BindingProperty record;
  record.Field(kSchemaVersionKey).SetSigned(0);
  // Field alone adds the member, so the default record has a "data" member that holds nothing.
  record.Field(kDataKey);
  return record;
}

const BindingProperty* FindSettingCategory(const BindingProperty& root, std::string_view category) {
  const BindingProperty* stored = root.TryFind(category);
  // An Empty record counts as absent, so GetSettingCategory gives the default record for it.
  return stored == nullptr || stored->IsEmpty() ? nullptr : stored;
}

BindingProperty GetSettingCategory(const BindingProperty& root, std::string_view category) {
  const BindingProperty* stored = FindSettingCategory(root, category);
  return stored != nullptr ? *stored : DefaultCategoryRecord();
}

bool IsAnnouncedCategory(const BindingProperty& record) {
  return record.TryFind(kDataKey) != nullptr;
}

int64_t StoredSchemaVersion(const BindingProperty& record) {
  return record.Find(kSchemaVersionKey).GetInteger(0);
}

bool HasIntegerSchemaVersion(const BindingProperty& record) {
  const BindingPropertyType type = record.Find(kSchemaVersionKey).GetType();
  return type == BindingPropertyType::Signed || type == BindingPropertyType::Unsigned;
}

SchemaVersionOrder CompareSchemaVersion(const BindingProperty& stored_record, int32_t incoming) {
  const int64_t stored = StoredSchemaVersion(stored_record);
  // Both sides are compared as 64-bit values, so a stored version outside the int32 range still
  // orders correctly.
  const int64_t widened = incoming;
  if (widened < stored) return SchemaVersionOrder::kOlder;
  return widened > stored ? SchemaVersionOrder::kNewer : SchemaVersionOrder::kEqual;
}

Status ApplyCategoryPatch(BindingProperty& root, std::string_view category, int32_t schema_version,
                          const BindingProperty& data) {
  // TryFind instead of Field: a category that does not exist has no version to compare, so it is
  // created below with the incoming one. Example: stored {schemaVersion 2, data {a: 1}}; a patch
  // of version 3 with {b: 2} gives {3, {b: 2}}, but a patch of version 2 gives {2, {a: 1, b: 2}}.
  if (BindingProperty* stored = root.TryFind(category)) {
    switch (CompareSchemaVersion(*stored, schema_version)) {
      case SchemaVersionOrder::kOlder:
        return Status::Internal(std::string(kOlderSchemaMessage));
      case SchemaVersionOrder::kNewer:
        // A newer layout makes the stored data meaningless: none of it survives.
        stored->Reset();
        break;
      case SchemaVersionOrder::kEqual:
        break;
    }
  }
  BindingProperty& record = root.Field(category);
  // The version is written on every patch, so a stored Unsigned version that compared equal
  // becomes Signed.
  record.Field(kSchemaVersionKey).SetSigned(schema_version);
  MergeSettingsData(record.Field(kDataKey), data);
  return Status::Ok();
}

void MergeSettingsData(BindingProperty& destination, const BindingProperty& source) {
  if (source.GetType() != BindingPropertyType::Structure) return;
  source.ForEachMember([&](std::string_view name, const BindingProperty& value) {
    if (name.empty()) return;
    if (value.GetType() == BindingPropertyType::Structure) {
      MergeSettingsData(destination.Field(name), value);
    } else {
      // A non-structure value replaces the whole member, so a string sent over a stored structure
      // removes that structure.
      destination.Field(name) = value;
    }
  });
}

PreferenceFileLoad LoadPreferenceFile(std::string_view path) {
  PreferenceFileLoad load;
  // A missing file is not an error: the state stays kMissing and root stays Empty.
  if (!IsExistingFile(path)) return load;
  BindingResult loaded = LoadYamlFile(path);
  if (!loaded.IsOk()) {
    load.state = PreferenceFileLoad::State::kFailed;
    load.error = loaded.ErrorMessage();
    return load;
  }
  load.state = PreferenceFileLoad::State::kLoaded;
  load.root = std::move(loaded.value);
  return load;
}

std::string PreferenceFileText(const BindingProperty& root) {
  return WriteYaml(root, nullptr, kPreferenceLineBreak, false);
}

FileStatus SavePreferenceFileAtomically(std::string_view path, const BindingProperty& root) {
  return SavePreferenceFileText(path, PreferenceFileText(root));
}

FileStatus SavePreferenceFileText(std::string_view path, std::string_view text) {
  // A folder that cannot be made shows up as the write's own failure.
  (void)CreateParentFolders(path);
  // Folders are made before this check, so an empty text can leave new folders behind but never
  // truncates the file.
  if (text.empty()) return FileStatus::Failure(std::string(kYamlSerializeFailed));
  return WriteFileAtomically(path, text);
}

FileStatus KeepCorruptCopy(std::string_view path) {
  if (!IsExistingFile(path)) return FileStatus::Ok();
  std::string bytes;
  FileStatus read = ReadWholeFile(path, bytes);
  if (!read.IsOk()) return read;
  // A failed read returns before writing, so an older copy stays as it was.
  return WriteFileAtomically(std::string(path) + std::string(kCorruptSuffix), bytes);
}

}  // namespace Varn::Client::Settings
