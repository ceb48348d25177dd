// The console page's files, built into zek-host from host/zek_host/console/ by the build
// (embed_console.cmake writes the definitions).
#ifndef ZEK_HOST_ZEK_HOST_CONSOLE_ASSETS_H_
#define ZEK_HOST_ZEK_HOST_CONSOLE_ASSETS_H_

#include <string_view>

namespace Varn::Host {

struct ConsoleAsset {
  std::string_view name;  // the file's name, as below /console/
  std::string_view contentType;
  std::string_view bytes;
};

// The asset named `name`, or null.
const ConsoleAsset* FindConsoleAsset(std::string_view name);

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_CONSOLE_ASSETS_H_
