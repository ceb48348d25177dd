/*
 * Answers IsOwnerOnly from stat: the permission bits, set-ID and sticky bits included, must equal
 * 0600.
 */
#include <sys/stat.h>

#include "tests/support/file_access.h"

namespace Varn::Testing {

bool IsOwnerOnly(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 0600;
}

}  // namespace Varn::Testing
