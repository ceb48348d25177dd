/*
 * Turns HTTP requests into plugin exchanges and plugin responses back into HTTP answers. The
 * server calls Screen on the head before any body is read; it runs the Host check, then the
 * sign-in check, then the body checks. Handle then routes the request. GET of a console path,
 * /help and /openapi.json are answered here. /events gets an answer whose adopt callback hands the
 * socket to the EventStream. Every other request goes through Dispatch to runtime_.Exchange, and
 * AnswerOf converts the PluginResponse. Bind must run before serving: it sets the port, the two
 * accepted Host values and console_, which RefuseUnsignedIn dereferences.
 */
#include "host/zek_host/http_front.h"

#include <exception>
#include <string_view>
#include <vector>

#include "binding/binding_property.h"
#include "binding/reason_phrase.h"
#include "cell_json/cell_json_renderer.h"
#include "host/runtime/path_template.h"

namespace Varn::Host {
namespace {

constexpr const char* kJsonType = "application/json";
constexpr std::string_view kEventsPath = "/events";

uint32_t MethodCode(std::string_view method) {
  if (method == "GET") return PLUGIN_METHOD_GET;
  if (method == "POST") return PLUGIN_METHOD_POST;
  if (method == "PUT") return PLUGIN_METHOD_PUT;
  if (method == "PATCH") return PLUGIN_METHOD_PATCH;
  if (method == "DELETE") return PLUGIN_METHOD_DELETE;
  if (method == "HEAD") return PLUGIN_METHOD_HEAD;
  if (method == "OPTIONS") return PLUGIN_METHOD_OPTIONS;
  return PLUGIN_METHOD_NONE;
}

// Wraps the text in a string cell so that RenderCellJson quotes and escapes it; the local copy
// owns the bytes the cell points at until the render returns.
std::string JsonString(std::string_view text) {
  PluginCell cell{};
  cell.kind = PLUGIN_CELL_STRING_REF;
  std::string copy(text);
  cell.payload.string.text = copy.c_str();
  cell.payload.string.length = copy.size();
  return RenderCellJson(cell);
}

HttpAnswer Json(int status, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.headers.emplace_back("Content-Type", kJsonType);
  answer.body = std::move(body);
  return answer;
}

// The error form, e.g. Error(404, "x") gives {"httpStatus":404,"message":"x"} with a JSON content
// type.
HttpAnswer Error(int status, std::string_view message) {
  // 304 carries no body.
  if (status == 304) {
    HttpAnswer answer;
    answer.status = status;
    return answer;
  }
  return Json(status, "{\"httpStatus\":" + std::to_string(status) +
                          ",\"message\":" + JsonString(message) + "}");
}

std::string_view Reason(int status) {
  std::optional<std::string_view> phrase = ReasonPhrase(status);
  return phrase.has_value() ? *phrase : std::string_view("Error");
}

// Only `text` is lowered, so `lower` must already be lower case, as both Host strings built by
// Bind are; "LocalHost:8080" then matches "localhost:8080".
bool EqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Reads a streamed answer to its end. False when a read fails.
bool ReadStream(const PluginResponse& response, std::string& body) {
  uint8_t piece[16384];
  bool ok = true;
  for (;;) {
    size_t length = 0;
    uint8_t more = 0;
    if (response.streamRead(response.stream, piece, sizeof piece, &length, &more) == 0) {
      ok = false;
      break;
    }
    // std::min keeps a reported length larger than the buffer from reading past `piece`.
    body.append(reinterpret_cast<const char*>(piece), std::min(length, sizeof piece));
    if (more == 0) break;
  }
  // The stream is released whether or not every read succeeded.
  if (response.streamRelease != nullptr) response.streamRelease(response.stream);
  return ok;
}

// A value answers 200 with JSON, success without one 204, an error its status (400 when it
// carries none) in the error form. Reads a streamed answer whole.
HttpAnswer AnswerOf(const PluginResponse& response) {
  // Either flag marks a failure. Only a status from 300 to 599 is kept, so a failure reported with
  // status 200 answers 400.
  if (response.result.failed != 0 || response.result.errorText != nullptr) {
    int status =
        response.status >= 300 && response.status < 600 ? static_cast<int>(response.status) : 400;
    return Error(status,
                 response.result.errorText != nullptr ? response.result.errorText : Reason(status));
  }
  // A streamed answer is sent as 200 JSON as read; a broken stream turns the whole answer into
  // 502.
  if (response.streamRead != nullptr) {
    std::string body;
    if (!ReadStream(response, body)) return Error(502, "The answer's stream broke off");
    return Json(200, std::move(body));
  }
  if (response.result.value.kind == PLUGIN_CELL_EMPTY) {
    HttpAnswer answer;
    answer.status = 204;
    return answer;
  }
  return Json(200, RenderCellJson(response.result.value));
}

}  // namespace

// auth_ and server_ read config_ while they are built, so config_ must stay declared before them.
HttpFront::HttpFront(HostRuntime& runtime, EventStream& events, HostLog& log,
                     HttpFrontConfig config)
    : runtime_(runtime),
      events_(events),
      log_(log),
      config_(std::move(config)),
      auth_(config_.token),
      server_(*this, config_.maxBody) {}

HttpFront::~HttpFront() = default;

bool HttpFront::Bind(std::string& error) {
  if (!server_.Bind(config_.port, error)) return false;
  port_ = server_.Port();
  hostByAddress_ = "127.0.0.1:" + std::to_string(port_);
  hostByName_ = "localhost:" + std::to_string(port_);
  console_ = std::make_unique<ConsolePage>(config_.token, port_);
  return true;
}

void HttpFront::Serve() { server_.Serve(); }

void HttpFront::Stop() { server_.Stop(); }

// Everything is decided here, before a body is read: the refusals come in this order.
std::optional<HttpAnswer> HttpFront::Screen(const HttpRequest& head) {
  if (std::optional<HttpAnswer> refusal = RefuseForeignHost(head)) return refusal;
  if (std::optional<HttpAnswer> refusal = RefuseUnsignedIn(head)) return refusal;
  return RefuseBody(head);
}

std::optional<HttpAnswer> HttpFront::RefuseForeignHost(const HttpRequest& head) const {
  std::string_view host = head.Header("Host");
  if (EqualsLower(host, hostByAddress_) || EqualsLower(host, hostByName_)) return std::nullopt;
  return Error(403, "The Host header must be " + hostByAddress_ + " or " + hostByName_);
}

std::optional<HttpAnswer> HttpFront::RefuseUnsignedIn(const HttpRequest& head) const {
  // Console paths and a valid Basic Authorization header pass at once; only the cookie path below
  // needs the console header.
  std::string_view path = SplitPathAndQuery(head.target).first;
  if (ConsolePage::IsConsolePath(head.method, path) ||
      auth_.Accepts(head.Header("Authorization"))) {
    return std::nullopt;
  }
  // Only the exact value "1" counts as coming from the console's script.
  bool from_console = head.Header(kConsoleHeader) == "1";
  if (!console_->SignIn().Accepts(head.Header("Cookie"))) {
    HttpAnswer answer = Error(401,
                              "Log in with user \"zek\" and the token zek-host printed (also in "
                              "<install-dir>/lockfile)");
    // The console's script handles a 401 itself; a challenge would make the browser ask for a
    // password first.
    if (!from_console) answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"zek-host\"");
    return answer;
  }
  if (head.method != "GET" && head.method != "HEAD" && !from_console) {
    return Error(403, "A request that changes state with the console's cookie must carry " +
                          std::string(kConsoleHeader) + ": 1");
  }
  return std::nullopt;
}

std::optional<HttpAnswer> HttpFront::RefuseBody(const HttpRequest& head) const {
  std::optional<HttpAnswer> refusal;
  // Derive leaves contentLength at 0 when no Content-Length is sent, so only a declared length is
  // refused here.
  if (head.contentLength > config_.maxBody) {
    refusal = Error(413, BodyTooLargeMessage(config_.maxBody));
  } else if (head.HasBody() && head.Header("Content-Type").starts_with("multipart/form-data")) {
    refusal = Error(415, "Multipart bodies are not taken; send JSON, YAML or MessagePack");
  }
  // The body is never read, so the connection cannot carry another request.
  if (refusal.has_value()) refusal->close = true;
  return refusal;
}

HttpAnswer HttpFront::Handle(HttpRequest& request) {
  // Nothing a handler throws may end a loop; it becomes an answer.
  try {
    return Route(request);
  } catch (const std::exception& e) {
    log_.Error(std::string("request failed: ") + e.what());
    return Error(500, e.what());
  } catch (...) {
    log_.Error("request failed: Unknown error");
    return Error(500, "Unknown error");
  }
}

// Unlike Error, this answer always closes the connection.
HttpAnswer HttpFront::Refusal(int status, std::string_view message) {
  HttpAnswer answer = Error(status, message);
  answer.close = true;
  return answer;
}

HttpAnswer HttpFront::Route(HttpRequest& request) {
  // Any method other than GET skips the host's own paths and goes to the runtime.
  if (request.method != "GET") return Dispatch(request);
  auto [path, query] = SplitPathAndQuery(request.target);
  if (ConsolePage::IsConsolePath(request.method, path)) return console_->Serve(path, query);
  if (path == "/help") return Json(200, config_.helpJson);
  if (path == "/openapi.json") return Json(200, config_.openApiJson);
  if (path != kEventsPath) return Dispatch(request);
  HttpAnswer answer;
  answer.headers.emplace_back("Cache-Control", "no-cache");
  answer.headers.emplace_back("Content-Type", "text/event-stream");
  // The answer carries no body. The callback copies the prefix from the query, and
  // EventStream::Adopt then writes the head and the events itself; an empty prefix stands for
  // every event.
  answer.adopt = [this, prefix = QueryParameter(query, "prefix")](int fd, std::string head) {
    events_.Adopt(fd, prefix, std::move(head));
  };
  return answer;
}

// The PluginRequest only borrows its strings from `req`, `headers` and `content_type`, so they
// must stay alive for the whole Exchange call. The answer is filled by the callback Exchange calls
// with the response.
HttpAnswer HttpFront::Dispatch(const HttpRequest& req) {
  std::vector<PluginHeader> headers;
  headers.reserve(req.headers.size());
  for (const HttpHeader& header : req.headers) {
    headers.push_back({header.name.c_str(), header.value.c_str()});
  }
  std::string content_type(req.Header("Content-Type"));
  PluginRequest request{};
  // ParseRequestLine accepts only the seven methods MethodCode knows, so a parsed request does not
  // map to PLUGIN_METHOD_NONE.
  request.method = MethodCode(req.method);
  request.path = req.target.c_str();
  request.headers = headers.empty() ? nullptr : headers.data();
  request.headerCount = headers.size();
  request.contentType = content_type.c_str();
  request.body = reinterpret_cast<const uint8_t*>(req.body.data());
  request.bodyLength = req.body.size();
  HttpAnswer answer;
  runtime_.Exchange(request, [&](const PluginResponse& response) {
    if (config_.onAnswered) config_.onAnswered(req.method, req.target);
    answer = AnswerOf(response);
  });
  return answer;
}

}  // namespace Varn::Host
