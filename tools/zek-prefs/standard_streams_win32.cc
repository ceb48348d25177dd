// clang-format off
// windows.h comes first: the other Windows headers need its types.
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "binding/wide_text_win32.h"
#include "zek-prefs/standard_streams.h"

namespace Varn::Tools {

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// argv holds the arguments in the ANSI code page, which cannot spell every file name; the wide
// command line can.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Win32::Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace Varn::Tools
