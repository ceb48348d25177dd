/*
 * Converts owner-record fields between the data store's loosely typed values and plain numbers.
 * OwnerRecord builds the structure that is written for a file's owner, and ReadOwnerRecord reads
 * one back. ReadOwnerRecord takes accountId through ToUnsigned, so an id stored as any numeric
 * kind or as text still compares by value, while timestamp and modified are read only when they
 * have their exact kinds.
 */
#include "settings/owner_record.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace Varn::Client::Settings {
namespace {

uint64_t FloatToUnsigned(double value) {
  // The conversion of a double outside the unsigned range is undefined; it saturates instead,
  // and NaN reads as 0.
  if (!(value > -1.0)) return 0;
  // 2^64 is the first double above UINT64_MAX, so every double below it converts without undefined
  // behaviour.
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace

uint64_t ToUnsigned(const BindingProperty& value, uint64_t def) {
  switch (value.GetType()) {
    case BindingPropertyType::Bool:
      return value.GetBool() ? 1 : 0;
    case BindingPropertyType::Signed:
      // A negative id keeps its bits: -1 becomes UINT64_MAX.
      return static_cast<uint64_t>(value.GetSigned());
    case BindingPropertyType::Unsigned:
      return value.GetUnsigned();
    case BindingPropertyType::Float:
      return FloatToUnsigned(value.GetFloat());
    case BindingPropertyType::String: {
      const std::string text(value.GetString());
      // Base 0 also reads hex and octal, so "0x1F" gives 31, and a leading minus wraps, so "-1"
      // gives UINT64_MAX.
      return std::strtoull(text.c_str(), nullptr, 0);
    }
    case BindingPropertyType::Enum:
      // The value passes through int64_t first, so an enum value of -1 gives UINT64_MAX and not
      // 4294967295.
      return static_cast<uint64_t>(static_cast<int64_t>(value.GetEnum().value));
    default:
      return def;
  }
}

BindingProperty OwnerRecord(uint64_t accountId, uint64_t timestamp, bool modified) {
  BindingProperty record;
  record.Field(kOwnerAccountIdKey).SetUnsigned(accountId);
  record.Field(kOwnerTimestampKey).SetUnsigned(timestamp);
  record.Field(kOwnerModifiedKey).SetBool(modified);
  return record;
}

OwnerState ReadOwnerRecord(const BindingProperty& record) {
  OwnerState owner;
  owner.accountId = ToUnsigned(record.Find(kOwnerAccountIdKey), 0);
  owner.timestamp = record.Find(kOwnerTimestampKey).GetUnsigned(0);
  owner.modified = record.Find(kOwnerModifiedKey).GetBool(false);
  return owner;
}

}  // namespace Varn::Client::Settings
