// The file name under which the runtime's tests see their own program.
#ifndef ZEK_TESTS_RUNTIME_THIS_PROGRAM_H_
#define ZEK_TESTS_RUNTIME_THIS_PROGRAM_H_

namespace Varn {

#ifdef _WIN32
inline constexpr char kThisProgram[] = "runtime_tests.exe";
#else
inline constexpr char kThisProgram[] = "runtime_tests";
#endif

}  // namespace Varn

#endif  // ZEK_TESTS_RUNTIME_THIS_PROGRAM_H_
