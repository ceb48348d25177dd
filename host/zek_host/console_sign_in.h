// ConsoleSignIn: how a browser signs in to the console without being given the token. zek-host
// prints a URL carrying a one-time code; redeeming the code yields a session cookie, which the
// front then accepts in place of Basic auth.
//
// A session is not remembered: its cookie is a random nonce and an HMAC-SHA256 of it keyed by
// the host's token. Sessions therefore cost the host nothing however many are opened, survive a
// restart of a host that kept its token, and all end when the token changes.
#ifndef ZEK_HOST_ZEK_HOST_CONSOLE_SIGN_IN_H_
#define ZEK_HOST_ZEK_HOST_CONSOLE_SIGN_IN_H_

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Varn::Host {

// The header the console's own script sets on every request; a request that changes state and
// comes with the cookie alone is refused without it, so another site cannot forge one.
inline constexpr std::string_view kConsoleHeader = "X-Zek-Console";

class ConsoleSignIn {
 public:
  // Codes not yet redeemed beyond this many are forgotten, oldest first.
  static constexpr size_t kMaxOpenCodes = 8;

  // `port` names the cookie, since browsers share cookies between the ports of one address.
  ConsoleSignIn(std::string_view token, uint16_t port);

  // A fresh code, good for one sign-in; empty when the random source cannot be read.
  // REQUIRES: thread-safe.
  std::string NewCode();
  // Consumes `code`: the Set-Cookie value of a new session, or nothing when the code is not one
  // of the open ones. REQUIRES: thread-safe.
  std::optional<std::string> Redeem(std::string_view code);
  // True when the Cookie header `cookies` holds this host's session cookie with a valid MAC.
  bool Accepts(std::string_view cookies) const;

  const std::string& CookieName() const { return cookieName_; }

 private:
  std::string Mac(std::string_view nonce) const;

  std::string token_;
  std::string cookieName_;
  std::mutex mutex_;
  std::deque<std::string> codes_;  // guarded by mutex_
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_CONSOLE_SIGN_IN_H_
