#include "binding/file_system.h"

#include <limits>

namespace Varn {
namespace {

// The decimal digits of a whole number that fits 64 bits, and nothing else.
std::optional<uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

FileStatus ReadWholeFile(std::string_view path, std::string& contents) {
  contents.clear();
  FileReader reader;
  if (FileStatus opened = reader.Open(path); !opened.IsOk()) return opened;
  contents.reserve(static_cast<size_t>(reader.SizeAtOpen()));
  // Read to the end rather than trusting the size: the file may change while it is read.
  char buffer[65536];
  while (true) {
    size_t count = 0;
    FileStatus read = reader.Read(buffer, sizeof buffer, count);
    if (!read.IsOk()) {
      contents.clear();
      return read;
    }
    if (count == 0) return FileStatus::Ok();
    contents.append(buffer, count);
  }
}

std::optional<uint64_t> WriterOfTemporaryFile(std::string_view name, std::string_view target_name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() < 1 + target_name.size() || name[0] != '.' ||
      name.substr(1, target_name.size()) != target_name) {
    return std::nullopt;
  }
  std::string_view rest = name.substr(1 + target_name.size());
  if (!rest.starts_with('.') || !rest.ends_with(kSuffix)) return std::nullopt;
  rest = rest.substr(1, rest.size() - 1 - kSuffix.size());
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos || !ParseDecimal(rest.substr(dot + 1))) return std::nullopt;
  return ParseDecimal(rest.substr(0, dot));
}

}  // namespace Varn
