/*
 * Windows counterpart of the POSIX runner. It builds one command line by quoting the program and
 * each argument, hands the child three inheritable file handles as its standard streams, waits for
 * it to exit and then reads the output files back. FinishedProcessId starts this same program with
 * no test selected, waits for it, closes both handles and returns its id.
 */
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "binding/wide_text_win32.h"
#include "tests/support/child_process.h"

namespace Varn::Testing {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return buffer.str();
}

// One argument as the C runtime's command-line parser reads it back: quoted, with backslashes
// doubled where they precede a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE OpenInheritable(const std::filesystem::path& path, bool write) {
  // bInheritHandle is TRUE so these handles can pass to a child started with inheritance on.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Output files are truncated by CREATE_ALWAYS, and the input file must already exist, since it
  // was written just above.
  return CreateFileW(path.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      std::string_view input, const std::string& scratch) {
  const std::filesystem::path dir(Win32::Widen(scratch));
  const std::filesystem::path in = dir / "stdin", out = dir / "stdout", err = dir / "stderr";
  std::ofstream(in, std::ios::binary).write(input.data(), std::streamsize(input.size()));

  std::wstring line;
  AppendQuoted(line, Win32::Widen(program));
  for (const std::string& argument : arguments) {
    line += L' ';
    AppendQuoted(line, Win32::Widen(argument));
  }

  ProcessRun run;
  HANDLE streams[3] = {OpenInheritable(in, false), OpenInheritable(out, true),
                       OpenInheritable(err, true)};
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams[0];
  startup.hStdOutput = streams[1];
  startup.hStdError = streams[2];
  PROCESS_INFORMATION process{};
  // The TRUE inherit argument is what lets the STARTF_USESTDHANDLES handles reach the child.
  if (CreateProcessW(Win32::Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // If the exit code cannot be read, status stays -1.
    if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // The parent's copies of the handles are closed only after the child has ended, and any that
  // failed to open are skipped.
  for (HANDLE stream : streams) {
    if (stream != INVALID_HANDLE_VALUE) CloseHandle(stream);
  }
  run.out = ReadAll(out);
  run.err = ReadAll(err);
  return run;
}

uint64_t FinishedProcessId() {
  // This very program, asked for no test at all, ends at once.
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so no usable program name is there.
  if (length == 0 || length == MAX_PATH) return 0;
  std::wstring line;
  AppendQuoted(line, self);
  line += L" --gtest_list_tests --gtest_filter=-*";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // No handles are inherited and no window opens, since the child only lists nothing and exits.
  if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return 0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  // The id stays taken while a handle to the process is open.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // dwProcessId was copied out when the process started, so it is still there to read after the
  // handles are closed.
  return process.dwProcessId;
}

uint64_t ThisProcessId() { return GetCurrentProcessId(); }

}  // namespace Varn::Testing
