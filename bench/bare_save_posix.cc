/*
 * Replaces a file atomically with bare POSIX calls: a sibling temporary file is written, synced,
 * closed and renamed over the target, then the folder is synced.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bare_save.h"

namespace Varn::Bench {

bool SaveAtomically(const std::string& folder, const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // fsync and close run even after a failed write, so the descriptor is never leaked.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = fsync(dir) == 0 && ok;
  close(dir);
  return ok;
}

}  // namespace Varn::Bench
