// Runs a program of ours as a child process, the way people run it: arguments, standard input,
// the two output streams and the exit status.
#ifndef ZEK_TESTS_SUPPORT_CHILD_PROCESS_H_
#define ZEK_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Varn::Testing {

struct ProcessRun {
  int status = -1;  // the exit status; -1 when the program could not run or did not exit
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (each passed whole, whatever it holds), `input` on its standard
// input, and waits for it. `scratch` is a folder the run may use for its streams.
ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                      std::string_view input, const std::string& scratch);

// The id of a process that was started, has ended and has been waited for: an id that no process
// holds now (until the system hands it out again, which takes many starts).
uint64_t FinishedProcessId();

// The id of this process.
uint64_t ThisProcessId();

}  // namespace Varn::Testing

#endif  // ZEK_TESTS_SUPPORT_CHILD_PROCESS_H_
