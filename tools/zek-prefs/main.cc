// zek-prefs: a command-line companion of the settings plugin for the people who support players
// and write client code. Every decoder and writer it uses is the plugin's own.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zek-prefs/prefs_check.h"
#include "zek-prefs/prefs_convert.h"
#include "zek-prefs/standard_streams.h"

namespace {

// Reads the arguments, takes the first as a command name and hands the rest to the check or
// convert runner, whose return value becomes the exit status. Standard streams switch to binary
// before anything is read or written. Requested help goes to standard output with status 0, and
// usage mistakes go to standard error with status 2.
constexpr char kUsage[] =
    "Usage: zek-prefs COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  check FILE...   load preference files as the settings plugin does and report them\n"
    "  convert [FILE]  convert between JSON, YAML and MessagePack with the plugin's codecs\n"
    "\n"
    "Run \"zek-prefs COMMAND --help\" for the options of a command.\n";

// Any position counts, so a file literally named --help or -h cannot be given to check or convert.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Varn::Tools::UseBinaryStandardStreams();
  std::vector<std::string> args = Varn::Tools::CommandLineArguments(argc, argv);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = args.front();
  // Drops the command name so the runners see only their own arguments.
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "check") {
    if (WantsHelp(args)) {
      std::fputs(Varn::Tools::kCheckUsage, stdout);
      return 0;
    }
    if (args.empty()) {
      std::fputs("zek-prefs check: no file given\n\n", stderr);
      std::fputs(Varn::Tools::kCheckUsage, stderr);
      return 2;
    }
    return Varn::Tools::RunCheck(args, stdout);
  }
  if (command == "convert") {
    if (WantsHelp(args)) {
      std::fputs(Varn::Tools::kConvertUsage, stdout);
      return 0;
    }
    // Unlike check, an empty argument list is passed on, along with all three standard streams.
    return Varn::Tools::RunConvert(args, stdin, stdout, stderr);
  }
  std::fprintf(stderr, "zek-prefs: unknown command \"%s\"\n\n", command.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}
