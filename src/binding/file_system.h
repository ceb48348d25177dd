// The few file-system calls the codecs and the settings service need. Paths are UTF-8 texts (both
// "/" and a backslash separate folders on Windows); files are binary. The operating system's side
// is in file_system_posix.cc and file_system_win32.cc; the switch tests use to make a write fail
// is in file_write_fault.h.
#ifndef ZEK_BINDING_FILE_SYSTEM_H_
#define ZEK_BINDING_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Varn {

// Success, or a failure with a message that names the path. A success may carry a warning: the
// operation did what was asked, but something the caller should log went wrong on the way.
class [[nodiscard]] FileStatus {
 public:
  static FileStatus Ok() { return FileStatus(); }
  static FileStatus OkWithWarning(std::string warning) {
    FileStatus status;
    status.warning_ = std::move(warning);
    return status;
  }
  static FileStatus Failure(std::string message) {
    FileStatus status;
    status.ok_ = false;
    status.message_ = std::move(message);
    return status;
  }

  bool IsOk() const { return ok_; }
  // Empty on success.
  const std::string& Message() const { return message_; }
  // Empty unless a success came with a warning.
  const std::string& Warning() const { return warning_; }

 private:
  FileStatus() = default;
  bool ok_ = true;
  std::string message_;
  std::string warning_;
};

// True when `path` names an existing regular file (directories and dangling links do not count).
bool IsExistingFile(std::string_view path);

// Reads the whole file into `contents`. Fails with "Couldn't open file: <path>" when it cannot be
// opened and "Couldn't read file: <path>" when reading fails (a directory, an I/O error).
FileStatus ReadWholeFile(std::string_view path, std::string& contents);

// A file read from its start to its end in pieces, for a reader that need not hold the whole
// text at once. Open and Read fail with the messages of ReadWholeFile. Other processes may
// replace the file meanwhile (a save renames over it): the reader keeps the file it opened.
class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  FileStatus Open(std::string_view path);
  // Reads up to `capacity` bytes into `buffer` and sets `count` to how many: 0 at the end.
  FileStatus Read(char* buffer, size_t capacity, size_t& count);
  // The size the file had when it was opened; it may change while it is read.
  uint64_t SizeAtOpen() const { return size_; }

 private:
  void Close();
  std::string name_;
  intptr_t handle_ = -1;  // a descriptor, or a Windows handle (whose invalid value is -1 too)
  uint64_t size_ = 0;
};

// Creates the folder that holds `path`, with every missing level.
FileStatus CreateParentFolders(std::string_view path);

// Replaces the file at `path` with exactly `contents` so that a reader or a crash sees either the
// old file or the new one, never a mix: a temporary file in the same folder is written, synced
// and renamed over the target, then the folder is synced. When `path` is a symbolic link the file
// it points to is replaced and the link stays. An existing file keeps its permission bits. On
// failure the temporary file is removed and the old file is left as it was; the message is
// "Couldn't open file: <path>" when the file cannot be created, else it names the failed step.
// A folder sync that fails after the rename is a success with the warning "Couldn't sync the
// folder of file: <path> (<reason>)": the new file is in place, only its survival of a crash is
// in doubt, and the caller must not report a change that readers already see as failed.
//
// With kOwnerOnly the new file is readable and writable by its owner alone (mode 0600; on Windows
// an access list that grants the current user alone) from the moment it is created, whatever the
// old file's access was: for copies that hold another person's data.
//
// On Windows, where virus scanners and indexers briefly open new files, a replace that meets a
// sharing violation is tried again for a few tens of milliseconds before it fails.
enum class FileAccess { kKeepExisting, kOwnerOnly };
FileStatus WriteFileAtomically(std::string_view path, std::string_view contents,
                               FileAccess access = FileAccess::kKeepExisting);

// Removes what saves of `path` cut short by a crash or a kill left behind: the temporary files
// of WriteFileAtomically beside the file `path` finally names whose writer process no longer
// runs. A file of a running process (a save in progress, in this process or another) and every
// file not named as WriteFileAtomically names them stay. Returns how many were removed; one that
// cannot be removed is left for a later call.
size_t RemoveAbandonedTemporaryFiles(std::string_view path);

// True when no process with id `process_id` runs any more. An id this process cannot check
// (another user's process, an id out of range) reads as running, so that another's file is never
// taken for abandoned.
bool IsProcessGone(uint64_t process_id);

// The id of the process that wrote `name`, when `name` is the name WriteFileAtomically gives its
// temporary file for a file named `target_name`: ".<target_name>.<process id>.<counter>.tmp".
std::optional<uint64_t> WriterOfTemporaryFile(std::string_view name, std::string_view target_name);

}  // namespace Varn

#endif  // ZEK_BINDING_FILE_SYSTEM_H_
