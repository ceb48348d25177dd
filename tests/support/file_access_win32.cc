// clang-format off
// windows.h comes first: the other Windows headers need its types.
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <memory>

#include "binding/wide_text_win32.h"
#include "tests/support/file_access.h"

namespace Varn::Testing {

bool IsOwnerOnly(const std::string& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> user(new unsigned char[size]);
  bool have_user = GetTokenInformation(token, TokenUser, user.get(), size, &size) != 0;
  CloseHandle(token);
  if (!have_user) return false;
  PSID self = reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid;

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Win32::Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  // No access list at all lets everyone in.
  if (dacl == nullptr) return false;
  // The system account reads every file whatever its list says, and Wine lists it on each.
  unsigned char system[SECURITY_MAX_SID_SIZE];
  DWORD system_size = sizeof system;
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size)) return false;
  bool grants_self = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    PSID sid = &allowed->SidStart;
    if (EqualSid(sid, self)) {
      grants_self = true;
    } else if (!EqualSid(sid, system)) {
      return false;
    }
  }
  return grants_self;
}

}  // namespace Varn::Testing
