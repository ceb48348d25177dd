// What the operating system says of who may read a file.
#ifndef ZEK_TESTS_SUPPORT_FILE_ACCESS_H_
#define ZEK_TESTS_SUPPORT_FILE_ACCESS_H_

#include <string>

namespace Varn::Testing {

// True when the file at `path` can be read and written by its owner alone: mode 0600 on POSIX; on
// Windows an access list that grants the current user and no one else (the system account, which
// reads every file, aside).
bool IsOwnerOnly(const std::string& path);

}  // namespace Varn::Testing

#endif  // ZEK_TESTS_SUPPORT_FILE_ACCESS_H_
