#include <windows.h>

#include "binding/wide_text_win32.h"
#include "host/runtime/plugin_library.h"

namespace Varn::Host {

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path, std::string& error) {
  // The altered search order finds the plugin's own imports beside it first, as the client does.
  HMODULE module =
      LoadLibraryExW(Win32::Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = "cannot load " + path + ": " + Win32::ErrorText(GetLastError());
    return nullptr;
  }
  // A plugin library's process-wide state (logger, page pool, type identities) lives until the
  // process ends by design, so the library must stay mapped as long: pin it.
  HMODULE pinned = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(module), &pinned);
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(module));
}

PluginLibrary::~PluginLibrary() { FreeLibrary(static_cast<HMODULE>(handle_)); }

void* PluginLibrary::Symbol(const std::string& name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
}

}  // namespace Varn::Host
