// The console's sign-in: one-time codes and the session cookies they buy.
#include "host/zek_host/console_sign_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Varn::Host {
namespace {

// A fixed 32-character token. Two ConsoleSignIn objects with the same token and port accept the
// same cookies, which the restart case relies on.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
// The port appears in the cookie name, as in "zek_console_4711=".
constexpr uint16_t kPort = 4711;

// The name=value part of a Set-Cookie value.
std::string Pair(const std::string& set_cookie) {
  // With no ';', find gives npos, and substr(0, npos) keeps the whole string.
  return set_cookie.substr(0, set_cookie.find(';'));
}

TEST(ConsoleSignInTest, ACodeSignsInOnceAndOnlyTheNewestCodesStayOpen) {
  ConsoleSignIn sign_in(kToken, kPort);
  std::string code = sign_in.NewCode();
  ASSERT_EQ(code.size(), 32u);
  // A code of the right length but the wrong value is refused, and so is the true code one
  // character short.
  EXPECT_FALSE(sign_in.Redeem(std::string(32, '0')).has_value());
  EXPECT_FALSE(sign_in.Redeem(code.substr(0, 31)).has_value());
  std::optional<std::string> cookie = sign_in.Redeem(code);
  ASSERT_TRUE(cookie.has_value());
  EXPECT_EQ(cookie->rfind("zek_console_4711=", 0), 0u) << *cookie;
  EXPECT_NE(cookie->find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie->find("; SameSite=Strict"), std::string::npos);
  // A code redeems once; a second use is refused.
  EXPECT_FALSE(sign_in.Redeem(code).has_value());

  std::vector<std::string> codes;
  // i runs from 0 through kMaxOpenCodes, making kMaxOpenCodes + 1 codes, one more than can stay
  // open. The oldest is then refused while the newest still works.
  for (size_t i = 0; i <= ConsoleSignIn::kMaxOpenCodes; ++i) codes.push_back(sign_in.NewCode());
  EXPECT_FALSE(sign_in.Redeem(codes.front()).has_value());
  EXPECT_TRUE(sign_in.Redeem(codes.back()).has_value());
}

// A fresh ConsoleSignIn built from a token and a port checks each cookie. Acceptance therefore
// rests on that token and port alone, not on the object that issued the cookie.
TEST(ConsoleSignInTest, ACookieHoldsWhileTheTokenDoes) {
  ConsoleSignIn sign_in(kToken, kPort);
  std::string pair = Pair(*sign_in.Redeem(sign_in.NewCode()));
  std::string value = pair.substr(pair.find('=') + 1);
  std::string other_nonce = value;
  // The value holds a nonce, a '.', then a MAC. Changing the first character alters the nonce, and
  // changing the last alters the MAC.
  other_nonce[0] = other_nonce[0] == 'a' ? 'b' : 'a';
  std::string other_mac = value;
  other_mac.back() = other_mac.back() == 'a' ? 'b' : 'a';
  struct Case {
    const char* name;
    std::string_view token;
    uint16_t port;
    std::string cookies;
    bool accepted;
  };
  const Case cases[] = {
      {"as issued", kToken, kPort, pair, true},
      {"among others", kToken, kPort, "a=1; " + pair + "; b=2", true},
      {"a host restarted with the same token", kToken, kPort, pair, true},
      {"a host with a new token", "fedcba9876543210fedcba9876543210", kPort, pair, false},
      {"another port's host", kToken, kPort + 1, pair, false},
      {"another nonce", kToken, kPort, "zek_console_4711=" + other_nonce, false},
      {"another MAC", kToken, kPort, "zek_console_4711=" + other_mac, false},
      {"no MAC", kToken, kPort, "zek_console_4711=" + value.substr(0, value.find('.')), false},
      {"empty", kToken, kPort, "zek_console_4711=", false},
      {"no cookie", kToken, kPort, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConsoleSignIn(c.token, c.port).Accepts(c.cookies), c.accepted);
  }
}

}  // namespace
}  // namespace Varn::Host
