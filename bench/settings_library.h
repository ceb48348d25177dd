// What the benchmarks that load the built settings library share: its entry, found as a host finds
// it, the release of answers their stand-in hosts fill, and a scratch folder.
#ifndef ZEK_BENCH_SETTINGS_LIBRARY_H_
#define ZEK_BENCH_SETTINGS_LIBRARY_H_

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "binding/binding_property.h"
#include "binding/heap.h"
#include "host/runtime/plugin_library.h"
#include "tests/support/fresh_folder.h"
#include "zek/plugin_abi.h"

namespace Varn::Bench {

// The library's entry; null when the library or the entry is missing.
inline PluginLoadFunction SettingsEntry() {
  static std::string error;
  static std::unique_ptr<Host::PluginLibrary> library =
      Host::PluginLibrary::Open(ZEK_SETTINGS_LIBRARY, error);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<PluginLoadFunction>(library->Symbol("load_zek_settings"));
}

// The release function of answers whose value and error text a stand-in service allocated.
inline void ReleaseAnswer(PluginResponse* response) {
  BindingProperty::ReleaseBoundary(response->result.value);
  HeapFree(response->result.errorText);
}

// A fresh folder below `parent`, removed with everything in it.
class Scratch {
 public:
  explicit Scratch(const std::string& parent, std::string_view prefix)
      : path_(Testing::MakeFreshFolder(parent, prefix)) {}
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(std::string_view relative) const { return path_ + "/" + std::string(relative); }

 private:
  std::string path_;
};

}  // namespace Varn::Bench

#endif  // ZEK_BENCH_SETTINGS_LIBRARY_H_
