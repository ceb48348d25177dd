/*
 * Runs a child with posix_spawn and routes its standard streams through three files in the scratch
 * folder. The input is written to the stdin file first, the child's stdout and stderr are opened
 * as files, and both are read back after waitpid returns. FinishedProcessId forks a child that
 * exits at once and reaps it, which gives an id that no live process holds.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

extern char** environ;

namespace Varn::Testing {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

}  // namespace

ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      std::string_view input, const std::string& scratch) {
  const std::filesystem::path dir(scratch);
  const std::filesystem::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
  std::ofstream(in, std::ios::binary).write(input.data(), std::streamsize(input.size()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  // O_TRUNC overwrites whatever an earlier run left in the same scratch folder.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> words = arguments;
  // argv[0] is the program path as given.
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ProcessRun run;
  pid_t pid;
  // posix_spawn uses the path as given, without a PATH search. If the start fails, status stays -1
  // and the output files are still read as they stand.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1, the same as a failed start.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

uint64_t FinishedProcessId() {
  const pid_t pid = fork();
  // The child leaves through _exit, so it runs none of the parent's exit handlers.
  if (pid == 0) _exit(0);
  // A failed fork gives 0.
  if (pid < 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return static_cast<uint64_t>(pid);
}

uint64_t ThisProcessId() { return static_cast<uint64_t>(getpid()); }

}  // namespace Varn::Testing
