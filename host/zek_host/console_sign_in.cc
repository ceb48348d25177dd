/*
 * Issues one-time codes and trades a redeemed code for a cookie holding a random nonce and its
 * HMAC-SHA256 keyed by the token. It checks such cookies by computing the HMAC again. Open codes
 * sit in a deque guarded by the mutex, while cookies need no stored state.
 */
#include "host/zek_host/console_sign_in.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "host/zek_host/access_token.h"

namespace Varn::Host {
namespace {

constexpr std::string_view kMacContext = "zek-console-session:";

// Compares every byte of `expected`, whatever `given` holds, so the time taken does not tell
// where the first difference is.
bool SameText(std::string_view given, std::string_view expected) {
  // A length mismatch already counts as a difference, yet the loop still walks all of expected,
  // reading 0 past the end of given.
  unsigned difference = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= g ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0;
}

std::string Hex(const unsigned char* bytes, size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // The high nibble comes first, so byte 0x3c becomes "3c".
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
  }
  return hex;
}

// The value of cookie `name` in a Cookie header ("a=1; b=2"); nothing when absent.
std::optional<std::string_view> CookieValue(std::string_view cookies, std::string_view name) {
  while (!cookies.empty()) {
    size_t end = cookies.find(';');
    std::string_view pair = cookies.substr(0, end);
    // Pairs are split on ';' and leading spaces are trimmed, so "a=1; b=2" yields "2" for b. The
    // first pair with the name wins.
    cookies = end == std::string_view::npos ? std::string_view() : cookies.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

ConsoleSignIn::ConsoleSignIn(std::string_view token, uint16_t port)
    : token_(token), cookieName_("zek_console_" + std::to_string(port)) {}

std::string ConsoleSignIn::NewCode() {
  std::string code = NewAccessToken();
  if (code.empty()) return code;
  std::lock_guard lock(mutex_);
  codes_.push_back(code);
  // Open codes are bounded by kMaxOpenCodes, so a ninth code pushes out the oldest unredeemed one.
  if (codes_.size() > kMaxOpenCodes) codes_.pop_front();
  return code;
}

std::optional<std::string> ConsoleSignIn::Redeem(std::string_view code) {
  // The nonce is made before the code is looked up, so a random-source failure returns nothing and
  // leaves the code open.
  std::string nonce = NewAccessToken();
  if (nonce.empty()) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    auto found = codes_.end();
    // Every open code is compared with no early exit, so the time taken does not show which one
    // matched.
    for (auto it = codes_.begin(); it != codes_.end(); ++it) {
      if (SameText(code, *it)) found = it;
    }
    if (found == codes_.end()) return std::nullopt;
    // Erasing the code makes it work once only.
    codes_.erase(found);
  }
  // The cookie holds the nonce and MAC joined by a dot. It is sent for every path, hidden from
  // scripts and withheld on cross-site requests.
  return cookieName_ + "=" + nonce + "." + Mac(nonce) + "; Path=/; HttpOnly; SameSite=Strict";
}

bool ConsoleSignIn::Accepts(std::string_view cookies) const {
  std::optional<std::string_view> value = CookieValue(cookies, cookieName_);
  if (!value.has_value()) return false;
  size_t dot = value->find('.');
  if (dot == std::string_view::npos) return false;
  // The nonce is everything before the first dot, and the text after it must equal the MAC
  // computed again.
  return SameText(value->substr(dot + 1), Mac(value->substr(0, dot)));
}

std::string ConsoleSignIn::Mac(std::string_view nonce) const {
  std::string message(kMacContext);
  message += nonce;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), token_.data(), static_cast<int>(token_.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
           &length) == nullptr) {
    // Not hex, so no cookie matches it.
    return std::string(64, 'x');
  }
  // SHA-256 gives 32 bytes, so a valid MAC is 64 hex characters, the same length as the failure
  // value.
  return Hex(mac, length);
}

}  // namespace Varn::Host
