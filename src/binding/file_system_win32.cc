// clang-format off
// windows.h comes first: the other Windows headers need its types.
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "binding/file_system.h"
#include "binding/file_write_fault.h"
#include "binding/wide_text_win32.h"

namespace Varn {
namespace {

using Win32::ErrorText;
using Win32::Narrow;
using Win32::Widen;

constexpr std::string_view kCouldNotOpen = "Couldn't open file: ";
constexpr std::string_view kCouldNotRead = "Couldn't read file: ";
// Symbolic links followed before giving up, as the POSIX twin does.
constexpr int kMaxLinkHops = 40;
// A scanner or indexer that opened the new file holds it for a few milliseconds; the replace is
// tried again for about this long before it counts as failed.
constexpr int kReplaceAttempts = 12;
constexpr DWORD kReplaceRetryMilliseconds = 5;

std::string Describe(std::string_view what, const std::string& path, std::string_view reason) {
  std::string message(what);
  message += path;
  message += " (";
  message += reason;
  message += ')';
  return message;
}

// A fault a test injects reads as the C runtime's text for the error it stands for, as it does on
// POSIX, so that a message names the same cause on every platform.
std::string InjectedReason(int error) { return std::strerror(error); }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  // The result of CloseHandle; a handle closes once.
  bool Close() {
    if (!IsValid()) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Follows symbolic links from `path` to the file they finally name, which may not exist yet.
bool ResolveLinks(const std::wstring& path, std::wstring& resolved, DWORD& error) {
  std::filesystem::path current(path);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code status_error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, status_error))) {
      resolved = current.wstring();
      return true;
    }
    std::error_code link_error;
    std::filesystem::path target = std::filesystem::read_symlink(current, link_error);
    if (link_error) {
      error = static_cast<DWORD>(link_error.value());
      return false;
    }
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  error = ERROR_CANT_RESOLVE_FILENAME;
  return false;
}

std::wstring TemporaryPathFor(const std::wstring& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path path(target);
  std::wstring name = L"." + path.filename().wstring() + L"." +
                      std::to_wstring(GetCurrentProcessId()) + L"." +
                      std::to_wstring(counter.fetch_add(1) + attempt) + L".tmp";
  return (path.parent_path() / name).wstring();
}

// A security descriptor whose access list grants the current user everything and nobody else
// anything, and takes nothing from the folder: the nearest Windows has to mode 0600.
class OwnerOnlySecurity {
 public:
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.reset(new unsigned char[size]);
    bool have_user = GetTokenInformation(token, TokenUser, user_.get(), size, &size) != 0;
    CloseHandle(token);
    if (!have_user) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid;
    DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.reset(new unsigned char[acl_size]);
    PACL acl = reinterpret_cast<PACL>(acl_.get());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  // Null when the descriptor could not be built: the caller must not create the file then.
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

 private:
  std::unique_ptr<unsigned char[]> user_;
  std::unique_ptr<unsigned char[]> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

bool WriteAll(HANDLE file, std::string_view contents, std::string& reason) {
  // A failing device is simulated after half of the bytes, so that the temporary file really
  // holds a partial text when the failure is seen.
  bool inject = FileWriteFaultInjected(FileWriteStep::kWrite);
  size_t limit = inject ? contents.size() / 2 : contents.size();
  size_t done = 0;
  while (done < limit) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(limit - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr)) {
      reason = ErrorText(GetLastError());
      return false;
    }
    done += written;
  }
  if (inject) {
    reason = InjectedReason(ENOSPC);
    return false;
  }
  return true;
}

bool IsTransientSharingError(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}

bool ReplaceWithRetry(const std::wstring& temporary, const std::wstring& target, DWORD& error) {
  for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
    if (attempt != 0) Sleep(kReplaceRetryMilliseconds);
    if (MoveFileExW(temporary.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    error = GetLastError();
    if (!IsTransientSharingError(error)) return false;
  }
  return false;
}

}  // namespace

bool IsExistingFile(std::string_view path) {
  DWORD attributes = GetFileAttributesW(Widen(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  // A link counts when what it finally names is a file.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(Widen(path)), error);
  }
  return true;
}

FileReader::~FileReader() { Close(); }

void FileReader::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

FileStatus FileReader::Open(std::string_view path) {
  Close();
  name_.assign(path);
  size_ = 0;
  // Sharing everything, as a reader must not stop a concurrent save from replacing the file.
  HANDLE file = CreateFileW(
      Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileStatus::Failure(std::string(kCouldNotOpen) + name_);
  handle_ = reinterpret_cast<intptr_t>(file);
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) size_ = static_cast<uint64_t>(size.QuadPart);
  return FileStatus::Ok();
}

FileStatus FileReader::Read(char* buffer, size_t capacity, size_t& count) {
  count = 0;
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, asked, &got, nullptr)) {
    return FileStatus::Failure(Describe(kCouldNotRead, name_, ErrorText(GetLastError())));
  }
  count = got;
  return FileStatus::Ok();
}

FileStatus CreateParentFolders(std::string_view path) {
  std::filesystem::path parent = std::filesystem::path(Widen(path)).parent_path();
  if (parent.empty()) return FileStatus::Ok();
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    return FileStatus::Failure("Couldn't create folder: " + Narrow(parent.wstring()) + " (" +
                               ErrorText(static_cast<DWORD>(error.value())) + ")");
  }
  return FileStatus::Ok();
}

FileStatus WriteFileAtomically(std::string_view path, std::string_view contents,
                               FileAccess access) {
  std::string name(path);
  std::wstring target;
  DWORD link_error = 0;
  if (!ResolveLinks(Widen(path), target, link_error)) {
    return FileStatus::Failure(std::string(kCouldNotOpen) + name);
  }
  DWORD existing = GetFileAttributesW(target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileStatus::Failure(std::string(kCouldNotOpen) + name);
  }

  OwnerOnlySecurity owner_only;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (access == FileAccess::kOwnerOnly) {
    security = owner_only.Attributes();
    if (security == nullptr) return FileStatus::Failure(std::string(kCouldNotOpen) + name);
  }

  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryPathFor(target, attempt);
    if (FileWriteFaultInjected(FileWriteStep::kOpen)) break;
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE) {
    return FileStatus::Failure(std::string(kCouldNotOpen) + name);
  }
  Handle file(created);

  auto fail = [&](std::string_view what, std::string_view reason) {
    file.Close();
    DeleteFileW(temporary.c_str());
    return FileStatus::Failure(Describe(what, name, reason));
  };

  std::string reason;
  if (!WriteAll(file.Get(), contents, reason)) return fail("Couldn't write file: ", reason);
  if (FileWriteFaultInjected(FileWriteStep::kSync)) {
    return fail("Couldn't sync file: ", InjectedReason(EIO));
  }
  if (!FlushFileBuffers(file.Get())) return fail("Couldn't sync file: ", ErrorText(GetLastError()));
  if (FileWriteFaultInjected(FileWriteStep::kClose)) {
    return fail("Couldn't close file: ", InjectedReason(EIO));
  }
  if (!file.Close()) return fail("Couldn't close file: ", ErrorText(GetLastError()));
  if (FileWriteFaultInjected(FileWriteStep::kRename)) {
    return fail("Couldn't replace file: ", InjectedReason(EXDEV));
  }
  DWORD error = 0;
  if (!ReplaceWithRetry(temporary, target, error)) {
    return fail("Couldn't replace file: ", ErrorText(error));
  }
  // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk; Windows has no folder sync
  // beyond that, so only a test's injected fault can fail this step here.
  if (FileWriteFaultInjected(FileWriteStep::kFolderSync)) {
    return FileStatus::OkWithWarning(
        Describe("Couldn't sync the folder of file: ", name, InjectedReason(EIO)));
  }
  return FileStatus::Ok();
}

bool IsProcessGone(uint64_t process_id) {
  // Id 0 is the idle process, which OpenProcess refuses as it refuses an id nobody has.
  if (process_id == 0 || process_id > MAXDWORD) return false;
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id));
  // ERROR_INVALID_PARAMETER: no process has the id. Access denied means one does.
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  // A process that has ended lives on as an object while someone holds a handle to it.
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

size_t RemoveAbandonedTemporaryFiles(std::string_view path) {
  std::wstring target;
  DWORD link_error = 0;
  if (!ResolveLinks(Widen(path), target, link_error)) return 0;
  const std::filesystem::path file(target);
  const std::string name = Narrow(file.filename().wstring());
  const std::filesystem::path folder =
      file.parent_path().empty() ? std::filesystem::path(L".") : file.parent_path();
  size_t removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::optional<uint64_t> writer =
        WriterOfTemporaryFile(Narrow(entry->path().filename().wstring()), name);
    if (!writer) continue;
    // A folder or a link that happens to bear such a name is nobody's save.
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(entry->symlink_status(status_error))) continue;
    if (IsProcessGone(*writer) && DeleteFileW(entry->path().c_str())) ++removed;
  }
  return removed;
}

}  // namespace Varn
