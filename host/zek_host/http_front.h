// HttpFront: zek-host's HTTP answers, served on 127.0.0.1 by an HttpServer. Every request must name
// the host as "127.0.0.1:<port>" or "localhost:<port>" (else 403, which keeps pages of other sites
// that rebind a name to 127.0.0.1 out) and log in with Basic "zek:<token>" (else 401); a body
// above the limit is refused with 413 before it is read. No CORS headers are sent, so browsers
// keep other origins' scripts from reading answers.
//
// A request goes into a PluginRequest unchanged (method, target with query, headers, content
// type, body) and is routed by the host runtime on its host thread: plugin functions first, then
// the stand-in services, else 404. A value answers 200 with JSON, success without a value 204,
// an error its status (400 when it carries none) with {"httpStatus": N, "message": "..."}.
// GET /help, /openapi.json and /events are the host's own; /events readers are handed to the
// EventStream's writer, so they hold no loop.
//
// The console (console_page.h) is served below /console without a login. A browser it has
// signed in sends a session cookie instead of Basic auth; with the cookie alone, a request other
// than GET or HEAD must also carry "X-Zek-Console: 1" (else 403), which only the console's own
// script sets: another site's form or script cannot add it without the host's leave.
#ifndef ZEK_HOST_ZEK_HOST_HTTP_FRONT_H_
#define ZEK_HOST_ZEK_HOST_HTTP_FRONT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/host_runtime.h"
#include "host/zek_host/access_token.h"
#include "host/zek_host/console_page.h"
#include "host/zek_host/event_stream.h"
#include "host/zek_host/host_log.h"
#include "host/zek_host/http_server.h"

namespace Varn::Host {

struct HttpFrontConfig {
  uint16_t port = 0;  // 0: a free one
  size_t maxBody = 0;
  std::string token;
  std::string helpJson;     // GET /help
  std::string openApiJson;  // GET /openapi.json; may be set after Bind, before Serve
  // Called on the host thread for each request the runtime has answered, before the next task.
  std::function<void(std::string_view method, std::string_view target)> onAnswered;
};

class HttpFront : private HttpHandler {
 public:
  // REQUIRES: the runtime, stream and log outlive the front.
  HttpFront(HostRuntime& runtime, EventStream& events, HostLog& log, HttpFrontConfig config);
  ~HttpFront();

  // Binds 127.0.0.1 and the port. False with `error` set when it cannot.
  bool Bind(std::string& error);
  uint16_t Port() const { return port_; }
  // Set before Serve.
  void SetHelp(std::string json) { config_.helpJson = std::move(json); }
  void SetOpenApi(std::string json) { config_.openApiJson = std::move(json); }
  // A URL that signs a browser in to the console once. REQUIRES: after Bind.
  std::string NewConsoleUrl() { return console_->NewSignInUrl(); }
  // Serves until Stop; call on a thread of its own.
  void Serve();
  // Stops accepting and ends the connections; Serve returns. May come before Serve has begun.
  void Stop();

 private:
  std::optional<HttpAnswer> Screen(const HttpRequest& head) override;
  // The steps of Screen, each an answer when it refuses the request.
  std::optional<HttpAnswer> RefuseForeignHost(const HttpRequest& head) const;
  std::optional<HttpAnswer> RefuseUnsignedIn(const HttpRequest& head) const;
  std::optional<HttpAnswer> RefuseBody(const HttpRequest& head) const;
  HttpAnswer Handle(HttpRequest& request) override;
  HttpAnswer Refusal(int status, std::string_view message) override;
  HttpAnswer Route(HttpRequest& request);
  HttpAnswer Dispatch(const HttpRequest& request);

  HostRuntime& runtime_;
  EventStream& events_;
  HostLog& log_;
  HttpFrontConfig config_;
  BasicAuthCheck auth_;
  std::unique_ptr<ConsolePage> console_;  // set by Bind, which learns the port
  HttpServer server_;
  uint16_t port_ = 0;
  // The two Host headers accepted, set before serving.
  std::string hostByAddress_;
  std::string hostByName_;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_HTTP_FRONT_H_
