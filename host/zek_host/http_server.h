// HttpServer: HTTP/1.1 on 127.0.0.1, served by a few event loops (epoll), each owning the
// connections it was given. A connection costs a loop nothing while it is idle or sending its
// request slowly; only a whole request reaches the handler, which may block its loop while it
// waits for the host thread (every plugin call is made there one at a time anyway).
//
// What the server decides itself, so that no handler can get it wrong: a head must come whole
// within kHeadTimeout of its first byte (else 408) and is parsed strictly (http_request.h);
// the handler screens it before any body is read, and a refusal of a request that carries a
// body closes the connection at once, reading nothing more; a body above the limit is 413 and
// a close; pipelined requests are answered in order, the next one parsed only once the answer
// before it has been written out; an idle keep-alive connection is closed after
// kKeepAliveTimeout.
#ifndef ZEK_HOST_ZEK_HOST_HTTP_SERVER_H_
#define ZEK_HOST_ZEK_HOST_HTTP_SERVER_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/zek_host/http_request.h"

namespace Varn::Host {

inline constexpr auto kHeadTimeout = std::chrono::seconds(5);
inline constexpr auto kKeepAliveTimeout = std::chrono::seconds(5);

struct HttpAnswer {
  int status = 200;
  // Besides Content-Length, Connection and Keep-Alive, which the server adds.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool close = false;  // close the connection once the answer is out
  // Set for a streamed answer: the server builds the head (chunked, no length) and hands the
  // connection's socket over with it, non-blocking; from then on it is the callee's to write
  // and close.
  std::function<void(int fd, std::string head)> adopt;
};

// The message of the 413 answer to a body above `max_body` bytes, whether its length was
// announced in the head or found while reading chunks.
std::string BodyTooLargeMessage(size_t max_body);

// REQUIRES: thread-safe; each loop calls it.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // Called once a head has been parsed, before any of its body is read: an answer refuses it.
  virtual std::optional<HttpAnswer> Screen(const HttpRequest& head) = 0;
  // Answers a whole request; may block.
  virtual HttpAnswer Handle(HttpRequest& request) = 0;
  // The answer to a request that broke the protocol, came too slowly or is too large.
  virtual HttpAnswer Refusal(int status, std::string_view message) = 0;
};

class HttpServer {
 public:
  // REQUIRES: `handler` outlives the server.
  HttpServer(HttpHandler& handler, size_t max_body);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free one). False with `error` set when it cannot.
  bool Bind(uint16_t port, std::string& error);
  uint16_t Port() const { return port_; }
  // Serves until Stop; call on a thread of its own, after Bind.
  void Serve();
  // Makes Serve return, closing every connection still open; may come before Serve has
  // started, or from another thread while it runs. REQUIRES: after Bind.
  void Stop();

 private:
  class Loop;

  HttpHandler& handler_;
  size_t maxBody_;
  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> nextLoop_{0};
  std::atomic<size_t> connections_{0};
  std::vector<std::unique_ptr<Loop>> loops_;  // fixed once Bind has returned
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_HTTP_SERVER_H_
