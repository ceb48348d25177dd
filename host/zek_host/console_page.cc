/*
 * Answers GET on the console's paths. /console with a code redeems the code through ConsoleSignIn
 * and redirects. Otherwise /console and /console/<name> serve the embedded files found by
 * FindConsoleAsset. Every answer, errors included, gets the same caching and security headers.
 */
#include "host/zek_host/console_page.h"

#include <optional>

#include "host/runtime/path_template.h"
#include "host/zek_host/console_assets.h"

namespace Varn::Host {
namespace {

constexpr std::string_view kPagePath = "/console";
constexpr std::string_view kPageFile = "console.html";
// Nothing but this host's own files and API, and no framing by other pages.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

HttpAnswer Text(int status, std::string text) {
  HttpAnswer answer;
  answer.status = status;
  answer.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  answer.body = std::move(text);
  return answer;
}

// Every console answer: never cached (a rebuilt host serves its new page), never sniffed, and
// the code of a sign-in URL never sent on as a referrer.
void AddCommonHeaders(HttpAnswer& answer) {
  answer.headers.emplace_back("Cache-Control", "no-store");
  answer.headers.emplace_back("Content-Security-Policy", kPolicy);
  answer.headers.emplace_back("Referrer-Policy", "no-referrer");
  answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
}

}  // namespace

ConsolePage::ConsolePage(std::string_view token, uint16_t port)
    : signIn_(token, port), origin_("http://127.0.0.1:" + std::to_string(port)) {}

bool ConsolePage::IsConsolePath(std::string_view method, std::string_view path) {
  return method == "GET" && (path == kPagePath || path.starts_with("/console/"));
}

HttpAnswer ConsolePage::Serve(std::string_view path, std::string_view query) {
  HttpAnswer answer;
  std::string code = QueryParameter(query, "code");
  // A code counts only on the bare page path; on an asset path it is ignored and the asset is
  // served.
  if (path == kPagePath && !code.empty()) {
    std::optional<std::string> cookie = signIn_.Redeem(code);
    if (!cookie.has_value()) {
      answer = Text(403,
                    "This sign-in code is not valid: each code works once, and a restarted "
                    "zek-host prints a new one. Open the console URL zek-host printed last.\n");
    } else {
      // A 303 makes the browser GET /console again without the code, once the code has been
      // consumed.
      answer.status = 303;
      answer.headers.emplace_back("Location", std::string(kPagePath));
      answer.headers.emplace_back("Set-Cookie", *cookie);
    }
    AddCommonHeaders(answer);
    return answer;
  }
  const ConsoleAsset* asset =
      FindConsoleAsset(path == kPagePath ? kPageFile : path.substr(kPagePath.size() + 1));
  if (asset == nullptr) {
    answer = Text(404, std::string(path) + " not found\n");
  } else {
    answer.headers.emplace_back("Content-Type", std::string(asset->contentType));
    answer.body = std::string(asset->bytes);
  }
  AddCommonHeaders(answer);
  return answer;
}

std::string ConsolePage::NewSignInUrl() {
  return origin_ + std::string(kPagePath) + "?code=" + signIn_.NewCode();
}

}  // namespace Varn::Host
