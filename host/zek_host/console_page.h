// ConsolePage: the console's paths on zek-host's front. GET /console and the page's own files
// below /console/ are served to anyone who names the host rightly: they hold no secret, and a
// browser must load them before it has signed in. GET /console?code=<one-time code> signs the
// browser in (ConsoleSignIn) and sends it back to /console without the code.
//
// The page's HTML, CSS and script are built into zek-host (console_assets.h); it fetches
// nothing from elsewhere, and its Content-Security-Policy says so to the browser.
#ifndef ZEK_HOST_ZEK_HOST_CONSOLE_PAGE_H_
#define ZEK_HOST_ZEK_HOST_CONSOLE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/zek_host/console_sign_in.h"
#include "host/zek_host/http_server.h"

namespace Varn::Host {

class ConsolePage {
 public:
  ConsolePage(std::string_view token, uint16_t port);

  // True for GET of /console or a path below it.
  static bool IsConsolePath(std::string_view method, std::string_view path);
  // The answer to a console path (REQUIRES: IsConsolePath); `query` as sent.
  HttpAnswer Serve(std::string_view path, std::string_view query);
  // A URL that signs a browser in once.
  std::string NewSignInUrl();

  ConsoleSignIn& SignIn() { return signIn_; }

 private:
  ConsoleSignIn signIn_;
  std::string origin_;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_CONSOLE_PAGE_H_
