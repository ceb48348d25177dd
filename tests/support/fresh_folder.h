// A new, empty folder for one test or benchmark, made the same way on every platform.
#ifndef ZEK_TESTS_SUPPORT_FRESH_FOLDER_H_
#define ZEK_TESTS_SUPPORT_FRESH_FOLDER_H_

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace Varn::Testing {

// Makes `parent`/`prefix`_XXXXXX, the X random letters and digits, and returns its path; "" when
// no folder could be made. Creating the folder is what claims the name, so two processes never
// share one.
inline std::string MakeFreshFolder(const std::string& parent, std::string_view prefix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937_64 random(
      device() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string base = parent;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = base + std::string(prefix) + "_";
    for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path;
    if (error) return std::string();
  }
  return std::string();
}

}  // namespace Varn::Testing

#endif  // ZEK_TESTS_SUPPORT_FRESH_FOLDER_H_
