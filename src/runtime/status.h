// Status and StatusOr<T>: the one result shape of fallible operations above the C boundary (the
// boundary's own records stay as the boundary header defines them).
//
// A Status is success, or an error code with the message composed where the fault was seen. The
// codes are those an answer carries (400 for a request that cannot be served as sent, 404 for
// what is not there, 500 for a fault of ours or of a service), so a route answers a failed
// operation without translating it. Neither may be ignored.
#ifndef ZEK_RUNTIME_STATUS_H_
#define ZEK_RUNTIME_STATUS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Varn {

inline constexpr uint32_t kStatusBadRequest = 400;
inline constexpr uint32_t kStatusNotFound = 404;
inline constexpr uint32_t kStatusConflict = 409;
inline constexpr uint32_t kStatusInternal = 500;

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  // REQUIRES: code != 0.
  static Status Error(uint32_t code, std::string message) {
    return Status(code, std::move(message));
  }
  static Status Internal(std::string message) {
    return Status(kStatusInternal, std::move(message));
  }

  bool ok() const { return code_ == 0; }
  // 0 on success.
  uint32_t code() const { return code_; }
  const std::string& message() const { return message_; }

  // Keeps the first error: a step that fails after another has failed does not hide the cause.
  void Update(Status other) {
    if (ok() && !other.ok()) *this = std::move(other);
  }

 private:
  Status(uint32_t code, std::string message) : code_(code), message_(std::move(message)) {}

  uint32_t code_ = 0;
  std::string message_;
};

// A value, or the Status that explains why there is none.
template <class T>
class [[nodiscard]] StatusOr {
 public:
  // REQUIRES: !status.ok().
  StatusOr(Status status) : status_(std::move(status)) {}  // NOLINT: implicit, as abseil's
  StatusOr(T value) : value_(std::move(value)) {}          // NOLINT

  bool ok() const { return status_.ok(); }
  const Status& status() const& { return status_; }
  Status status() && { return std::move(status_); }
  // REQUIRES: ok().
  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace Varn

#endif  // ZEK_RUNTIME_STATUS_H_
