/*
 * POSIX streams need no mode change; arguments are argv after the program name.
 */
#include "zek-prefs/standard_streams.h"

namespace Varn::Tools {

void UseBinaryStandardStreams() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace Varn::Tools
