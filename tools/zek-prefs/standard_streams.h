// What a console program needs of its platform: standard streams that carry bytes exactly as
// written (a YAML file converted to standard output equals the file the plugin saves), and the
// arguments as UTF-8. standard_streams_posix.cc and standard_streams_win32.cc.
#ifndef ZEK_TOOLS_ZEK_PREFS_STANDARD_STREAMS_H_
#define ZEK_TOOLS_ZEK_PREFS_STANDARD_STREAMS_H_

#include <string>
#include <vector>

namespace Varn::Tools {

// Puts standard input, output and error in binary mode where the platform has another.
void UseBinaryStandardStreams();

// The program's arguments after its own name, as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace Varn::Tools

#endif  // ZEK_TOOLS_ZEK_PREFS_STANDARD_STREAMS_H_
