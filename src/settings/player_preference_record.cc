/*
 * Builds the upload record for the player-preferences service and reads an answer's text and
 * timestamp; uploads carry no "modified" member.
 */
#include "settings/player_preference_record.h"

namespace Varn::Client::Settings {
namespace {

constexpr std::string_view kRecordDataKey = "data";
constexpr std::string_view kRecordModifiedKey = "modified";
constexpr std::string_view kRecordTypeKey = "type";
constexpr std::string_view kRecordVersionKey = "version";
constexpr std::string_view kRecordVersion = "1.0";

}  // namespace

BindingProperty UploadRecord(std::string_view ppType, std::string_view text) {
  BindingProperty record;
  record.Field(kRecordDataKey).SetString(text);
  record.Field(kRecordTypeKey).SetString(ppType);
  record.Field(kRecordVersionKey).SetString(kRecordVersion);
  return record;
}

// This is a reference into `answer`, so the answer must outlive its use.
const BindingProperty& RecordText(const BindingProperty& answer) {
  return answer.Find(kRecordDataKey);
}

uint64_t RecordTimestamp(const BindingProperty& answer) {
  return answer.Find(kRecordModifiedKey).GetUnsigned(0);
}

}  // namespace Varn::Client::Settings
