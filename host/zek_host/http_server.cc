/*
 * Serves HTTP/1.1 on the loopback address with kLoops epoll loops that all watch one listening
 * socket. A loop that accepts a connection picks its owner round-robin through the shared
 * nextLoop_ counter and, when the owner is another loop, passes the descriptor through that loop's
 * mutex-guarded inbox and eventfd. Each connection moves from head to body to closing: Process
 * parses heads, asks the handler to Screen them, reads the body, and calls Handle through
 * Complete. Answer serializes replies into the connection's out buffer, and Flush writes them,
 * switching epoll interest to EPOLLOUT while the socket is full. The deadlines each step sets are
 * enforced by Sweep, and the atomic connections_ counts open sockets across all loops.
 */
#include "host/zek_host/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "binding/reason_phrase.h"

namespace Varn::Host {
namespace {

using Clock = std::chrono::steady_clock;

// Four loops keep a few requests queued at the host thread while the others parse and write,
// on a machine of two cores; more would only wait there.
constexpr size_t kLoops = 4;
// A body or an answer that makes no progress for this long is given up.
constexpr auto kStallTimeout = std::chrono::seconds(5);
// Deadlines are checked this often, not at every wake-up: a sweep walks all of a loop's
// connections.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);
// Above this many open connections a new one is closed as soon as it is accepted.
constexpr size_t kMaxConnections = 10000;
constexpr size_t kReadPiece = 65536;
constexpr std::string_view kKeepAliveHeader = "timeout=5, max=1000000";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// 431 is answered before the table lookup; any status the table lacks gets the phrase "Error".
std::string_view Reason(int status) {
  if (status == 431) return "Request Header Fields Too Large";
  std::optional<std::string_view> phrase = ReasonPhrase(status);
  return phrase.has_value() ? *phrase : std::string_view("Error");
}

// Folds ASCII capitals by adding 32, so "Content-Type" and "content-type" compare equal and
// stable_sort keeps the handler's order between them.
bool LessNoCase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'A' && x <= 'Z' ? x + 32 : x) < (y >= 'A' && y <= 'Z' ? y + 32 : y);
  });
}

// Appends the head of `answer` to `out`, and its body unless `head_only`. Headers go out sorted
// by name, so an answer's head is the same whatever order a handler gave them in.
void Serialize(const HttpAnswer& answer, bool keep_alive, bool head_only, std::string& out) {
  // The fields below are views, so this string has to live until the head is written.
  std::string length = std::to_string(answer.body.size());
  std::pair<std::string_view, std::string_view> fields[16];
  size_t count = 0;
  for (const auto& [name, value] : answer.headers) {
    // Keeps at most 13 of the handler's headers and drops the rest, so the server's own fields
    // always fit in the array.
    if (count + 3 < std::size(fields)) fields[count++] = {name, value};
  }
  if (answer.adopt) {
    fields[count++] = {"Transfer-Encoding", "chunked"};
  } else if (answer.status != 304 && answer.status >= 200) {
    fields[count++] = {"Content-Length", length};
  }
  fields[count++] =
      keep_alive ? std::pair<std::string_view, std::string_view>{"Keep-Alive", kKeepAliveHeader}
                 : std::pair<std::string_view, std::string_view>{"Connection", "close"};
  std::stable_sort(fields, fields + count,
                   [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
  out += "HTTP/1.1 ";
  out += std::to_string(answer.status);
  out += ' ';
  out += Reason(answer.status);
  out += "\r\n";
  for (size_t i = 0; i < count; ++i) {
    out += fields[i].first;
    out += ": ";
    out += fields[i].second;
    out += "\r\n";
  }
  out += "\r\n";
  // For HEAD the Content-Length still gives the size of the body that is left out.
  if (!head_only && !answer.adopt) out += answer.body;
}

}  // namespace

// One thread's epoll set and the connections in it. Only its own thread touches a connection;
// other loops reach it through the inbox of accepted sockets.
class HttpServer::Loop {
 public:
  // A failed epoll_create1 or eventfd leaves -1, which Ready reports to Bind.
  Loop(HttpServer& server) : server_(server) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  }
  ~Loop() {
    for (auto& [fd, connection] : connections_) close(fd);
    std::lock_guard lock(inboxMutex_);
    for (int fd : inbox_) close(fd);
    close(wake_);
    close(epoll_);
  }
  bool Ready() const { return epoll_ >= 0 && wake_ >= 0; }

  void Listen(int fd) {
    listen_ = fd;
    WatchListener();
  }
  // Adds one to the eventfd counter so that epoll_wait returns; a failed write is ignored.
  void Wake() {
    uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
  }
  // Called from the accepting loop's thread; the mutex is the only thing that guards inbox_
  // between threads.
  void Give(int fd) {
    {
      std::lock_guard lock(inboxMutex_);
      inbox_.push_back(fd);
    }
    Wake();
  }
  void Run();

 private:
  enum class Phase { kHead, kBody, kClosing };
  // What a passed deadline means: an idle or stuck connection is closed without a word, a
  // request that came too slowly is answered 408 first.
  enum class Expiry { kQuiet, kTimeout };

  struct Connection {
    int fd = -1;
    Phase phase = Phase::kHead;
    std::string in;
    // Bytes of `in` already consumed. The prefix is kept and trimmed only in batches at the end of
    // Process.
    size_t inStart = 0;
    // Carried into ParseHttpHead between reads; it counts from inStart, so it is reset after each
    // head.
    size_t scanned = 0;
    bool headStarted = false;
    HttpRequest request;
    std::optional<ChunkedBody> chunked;
    std::string out;
    size_t outStart = 0;
    bool writing = false;  // waiting for EPOLLOUT rather than EPOLLIN
    bool peerDone = false;
    Clock::time_point deadline;
    Expiry expiry = Expiry::kQuiet;
  };

  void WatchListener() {
    epoll_event event{};
    // EPOLLEXCLUSIVE keeps a single incoming connection from waking every loop that shares the
    // listener.
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = listen_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &event);
  }
  void Accept(Clock::time_point now);
  void Add(int fd, Clock::time_point now);
  void Close(Connection& c);
  void OnReadable(Connection& c, Clock::time_point now);
  void Process(Connection& c, Clock::time_point now);
  void Complete(Connection& c, Clock::time_point now);
  void Answer(Connection& c, const HttpAnswer& answer, bool keep_alive, bool head_only);
  bool Flush(Connection& c, Clock::time_point now);
  void Watch(Connection& c, bool writing);
  void Sweep(Clock::time_point now);

  HttpServer& server_;
  int epoll_ = -1;
  int wake_ = -1;
  int listen_ = -1;
  Clock::time_point acceptPausedUntil_{};
  bool acceptPaused_ = false;
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::mutex inboxMutex_;
  std::vector<int> inbox_;
};

// The 100 ms wait means the stop flag and the sweep are checked even when no traffic arrives.
void HttpServer::Loop::Run() {
  epoll_event events[256];
  Clock::time_point next_sweep = Clock::now() + kSweepEvery;
  while (!server_.stopping_.load(std::memory_order_acquire)) {
    int timeout = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kSweepEvery).count());
    int n = epoll_wait(epoll_, events, std::size(events), timeout);
    if (n < 0 && errno != EINTR) break;
    Clock::time_point now = Clock::now();
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      // Drains the eventfd counter, swaps the inbox out under the lock, and registers the sockets
      // after the lock is released.
      if (fd == wake_) {
        uint64_t count = 0;
        (void)!read(wake_, &count, sizeof count);
        std::vector<int> given;
        {
          std::lock_guard lock(inboxMutex_);
          given.swap(inbox_);
        }
        for (int accepted : given) Add(accepted, now);
        continue;
      }
      if (fd == listen_) {
        Accept(now);
        continue;
      }
      auto found = connections_.find(fd);
      // A descriptor closed earlier in the same batch is no longer in the map, so its event is
      // skipped.
      if (found == connections_.end()) continue;
      Connection& c = *found->second;
      if ((events[i].events & EPOLLERR) != 0) {
        Close(c);
        continue;
      }
      if (c.writing) {
        // Flush returns true only when everything is written and the connection stays open;
        // Process then parses any pipelined requests already buffered.
        if ((events[i].events & (EPOLLOUT | EPOLLHUP)) != 0 && Flush(c, now)) Process(c, now);
      } else {
        OnReadable(c, now);
      }
    }
    if (now >= next_sweep) {
      Sweep(now);
      next_sweep = now + kSweepEvery;
    }
  }
  // After a stop, the connections still open are closed and taken off the shared count.
  for (auto& [fd, connection] : connections_) {
    close(fd);
    server_.connections_.fetch_sub(1);
  }
  connections_.clear();
}

void HttpServer::Loop::Accept(Clock::time_point now) {
  for (;;) {
    int fd = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // A level-triggered listener would fire again at once, so it is dropped from epoll and Sweep
      // adds it back after kSweepEvery. An EAGAIN simply ends the accept loop.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the listener would wake us at once, again and again. Leave the
        // pending connections in the backlog for a while.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
        acceptPaused_ = true;
        acceptPausedUntil_ = now + kSweepEvery;
      }
      return;
    }
    // fetch_add returns the earlier count. With 10000 already open the new socket is closed and
    // the count restored, and accepting goes on to empty the backlog.
    if (server_.connections_.fetch_add(1) >= kMaxConnections) {
      server_.connections_.fetch_sub(1);
      close(fd);
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The counter is shared by all loops: with 4 loops, a value of 6 gives the socket to loop 2.
    Loop& owner = *server_.loops_[server_.nextLoop_.fetch_add(1) % server_.loops_.size()];
    if (&owner == this) {
      Add(fd, now);
    } else {
      owner.Give(fd);
    }
  }
}

void HttpServer::Loop::Add(int fd, Clock::time_point now) {
  auto connection = std::make_unique<Connection>();
  connection->fd = fd;
  // A fresh connection waits with a quiet keep-alive deadline; the 408 head timer starts only with
  // its first byte.
  connection->deadline = now + kKeepAliveTimeout;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = fd;
  // Accept already counted the socket, so a failed registration undoes that count.
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    close(fd);
    server_.connections_.fetch_sub(1);
    return;
  }
  connections_.emplace(fd, std::move(connection));
}

// Erasing the entry destroys the Connection, so callers look the descriptor up again afterwards
// instead of touching `c`.
void HttpServer::Loop::Close(Connection& c) {
  int fd = c.fd;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  server_.connections_.fetch_sub(1);
  connections_.erase(fd);
}

// While writing, only EPOLLOUT is watched, so no new input is read until the pending answer is
// out.
void HttpServer::Loop::Watch(Connection& c, bool writing) {
  if (c.writing == writing) return;
  c.writing = writing;
  epoll_event event{};
  event.events = writing ? EPOLLOUT : EPOLLIN | EPOLLRDHUP;
  event.data.fd = c.fd;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &event);
}

void HttpServer::Loop::OnReadable(Connection& c, Clock::time_point now) {
  char piece[kReadPiece];
  // Reads once per event; epoll is level-triggered here, so data still unread is reported again.
  ssize_t n = recv(c.fd, piece, sizeof piece, 0);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close(c);
    return;
  }
  // End of stream: requests already buffered are still processed and answered before the close
  // below.
  if (n == 0) {
    c.peerDone = true;
  } else {
    c.in.append(piece, static_cast<size_t>(n));
  }
  // Process may close the connection and free `c`, so the descriptor is kept for the lookup.
  int fd = c.fd;
  Process(c, now);
  // The peer has sent all it will: once what it asked for is answered, nothing more can come.
  auto still = connections_.find(fd);
  if (still != connections_.end() && still->second->peerDone && !still->second->writing &&
      still->second->phase != Phase::kClosing) {
    Close(*still->second);
  }
}

void HttpServer::Loop::Process(Connection& c, Clock::time_point now) {
  int fd = c.fd;
  // The requests already read are answered in order into one buffer; once an answer cannot be
  // written out, nothing more is parsed until it is.
  while (connections_.count(fd) != 0 && !c.writing && c.phase != Phase::kClosing &&
         c.inStart < c.in.size()) {
    std::string_view input = std::string_view(c.in).substr(c.inStart);
    if (c.phase == Phase::kHead) {
      // kTimeout makes Sweep answer 408 if the head is not whole by kHeadTimeout.
      if (!c.headStarted) {
        c.headStarted = true;
        c.deadline = now + kHeadTimeout;
        c.expiry = Expiry::kTimeout;
      }
      HttpParseStatus parsed = ParseHttpHead(input, c.scanned, c.request);
      if (parsed.code == HttpParseStatus::kIncomplete) break;
      if (parsed.code == HttpParseStatus::kFailed) {
        // A refused head is answered without keep-alive; Answer sets kClosing, which ends this
        // loop and any further parsing.
        Answer(c, server_.handler_.Refusal(parsed.status, parsed.message), false, false);
        break;
      }
      c.inStart += parsed.length;
      c.scanned = 0;
      if (std::optional<HttpAnswer> refusal = server_.handler_.Screen(c.request)) {
        // An unread body would be taken for the next request: the connection ends here.
        bool keep = c.request.keepAlive && !c.request.HasBody() && !refusal->close;
        bool head_only = c.request.method == "HEAD";
        c.request = HttpRequest();
        c.headStarted = false;
        Answer(c, *refusal, keep, head_only);
        continue;
      }
      if (!c.request.HasBody()) {
        Complete(c, now);
        continue;
      }
      if (c.request.chunked) c.chunked.emplace(server_.maxBody_);
      // Queued only after Screen has passed the head, so a refused request never receives 100
      // Continue.
      if (c.request.expectContinue) c.out += kContinue;
      c.phase = Phase::kBody;
      // expiry stays kTimeout from the head, so a body that stalls is also answered 408.
      c.deadline = now + kStallTimeout;
      continue;
    }
    // The body.
    c.deadline = now + kStallTimeout;
    if (c.chunked.has_value()) {
      size_t consumed = 0;
      ChunkedBody::State state = c.chunked->Feed(input, c.request.body, consumed);
      c.inStart += consumed;
      if (state == ChunkedBody::State::kMore) break;
      if (state == ChunkedBody::State::kTooLarge) {
        Answer(c, server_.handler_.Refusal(413, BodyTooLargeMessage(server_.maxBody_)), false,
               false);
        break;
      }
      if (state == ChunkedBody::State::kBad) {
        Answer(c, server_.handler_.Refusal(400, "The body could not be read"), false, false);
        break;
      }
    } else {
      // Takes only what this request still lacks. With contentLength 10, 4 bytes held and 100
      // available, it takes 6 and leaves 94 for the next head.
      size_t take = static_cast<size_t>(
          std::min<uint64_t>(c.request.contentLength - c.request.body.size(), input.size()));
      if (c.request.body.empty()) c.request.body.reserve(c.request.contentLength);
      c.request.body.append(input.data(), take);
      c.inStart += take;
      if (c.request.body.size() < c.request.contentLength) break;
    }
    Complete(c, now);
  }
  // Complete may have handed the socket to a streaming callee, or Flush may have closed it.
  if (connections_.count(fd) == 0) return;
  if (c.inStart == c.in.size()) {
    c.in.clear();
    c.inStart = 0;
  } else if (c.inStart >= kReadPiece) {
    c.in.erase(0, c.inStart);
    c.inStart = 0;
  }
  // Skipped while EPOLLOUT is already awaited; the Run loop resumes that write.
  if (!c.out.empty() && !c.writing) Flush(c, now);
}

void HttpServer::Loop::Complete(Connection& c, Clock::time_point now) {
  // The connection is reset to await a head before Handle runs, since Handle may block and the
  // request is moved out.
  HttpRequest request = std::move(c.request);
  c.request = HttpRequest();
  c.chunked.reset();
  c.phase = Phase::kHead;
  c.headStarted = false;
  c.deadline = now + kKeepAliveTimeout;
  c.expiry = Expiry::kQuiet;
  HttpAnswer answer = server_.handler_.Handle(request);
  if (answer.adopt) {
    // Answers still unsent ahead of this one, such as earlier pipelined replies or 100 Continue,
    // go in front of the streamed head so the callee writes them first.
    std::string head = c.out.substr(c.outStart);
    Serialize(answer, request.keepAlive, false, head);
    int fd = c.fd;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    server_.connections_.fetch_sub(1);
    // The socket leaves epoll, the count and the map, but it is not closed: the adopt callee owns
    // it from here.
    connections_.erase(fd);
    answer.adopt(fd, std::move(head));
    return;
  }
  // Keep-alive needs both the request and the answer to allow it.
  Answer(c, answer, request.keepAlive && !answer.close, request.method == "HEAD");
}

void HttpServer::Loop::Answer(Connection& c, const HttpAnswer& answer, bool keep_alive,
                              bool head_only) {
  Serialize(answer, keep_alive, head_only, c.out);
  if (!keep_alive) {
    // Nothing after this answer is read: whatever the peer still sends is not a request.
    c.phase = Phase::kClosing;
    c.expiry = Expiry::kQuiet;
    // No `now` is passed in, so the clock is read here; a peer that will not take the answer is
    // closed by Sweep after this.
    c.deadline = Clock::now() + kStallTimeout;
  }
}

// Writes what is pending. True when all is out and the connection stays open for more.
bool HttpServer::Loop::Flush(Connection& c, Clock::time_point now) {
  while (c.outStart < c.out.size()) {
    ssize_t n = send(c.fd, c.out.data() + c.outStart, c.out.size() - c.outStart, MSG_NOSIGNAL);
    if (n > 0) {
      c.outStart += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The stall deadline is set when the connection first blocks and is left unchanged by later
    // partial writes while writing.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!c.writing) {
        c.deadline = now + kStallTimeout;
        c.expiry = Expiry::kQuiet;
      }
      Watch(c, true);
      return false;
    }
    // A send that returns 0 or fails with any other error drops the connection.
    Close(c);
    return false;
  }
  c.out.clear();
  c.outStart = 0;
  // A closing answer, or a peer that has finished sending, ends the connection once all output is
  // out.
  if (c.phase == Phase::kClosing || c.peerDone) {
    Close(c);
    return false;
  }
  if (c.writing) {
    Watch(c, false);
    c.deadline = now + kKeepAliveTimeout;
    c.expiry = Expiry::kQuiet;
  }
  return true;
}

void HttpServer::Loop::Sweep(Clock::time_point now) {
  if (acceptPaused_ && now >= acceptPausedUntil_) {
    acceptPaused_ = false;
    WatchListener();
  }
  std::vector<int> expired;
  // Expired descriptors are gathered first because Close erases entries from the map.
  for (auto& [fd, connection] : connections_) {
    if (now >= connection->deadline) expired.push_back(fd);
  }
  for (int fd : expired) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) continue;
    Connection& c = *found->second;
    // Only a request still arriving gets a 408; idle, closing and blocked connections are closed
    // silently. Flush then closes after the 408, or waits on EPOLLOUT with a stall deadline.
    if (c.expiry == Expiry::kTimeout && c.phase != Phase::kClosing && !c.writing) {
      Answer(c, server_.handler_.Refusal(408, "The request did not arrive in time"), false, false);
      Flush(c, now);
    } else {
      Close(c);
    }
  }
}

std::string BodyTooLargeMessage(size_t max_body) {
  return "The body is larger than " + std::to_string(max_body) + " bytes (zek-host --max-body)";
}

HttpServer::HttpServer(HttpHandler& handler, size_t max_body)
    : handler_(handler), maxBody_(max_body) {}

HttpServer::~HttpServer() {
  // The loops go first, closing their connections and epoll sets, before the listener they watch
  // is closed.
  loops_.clear();
  if (listenFd_ >= 0) close(listenFd_);
}

bool HttpServer::Bind(uint16_t port, std::string& error) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = "cannot listen on 127.0.0.1";
    return false;
  }
  int one = 1;
  // SO_REUSEADDR lets a restarted host bind the port again while old connections are still in
  // TIME_WAIT.
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, SOMAXCONN) != 0) {
    error = port == 0 ? "cannot listen on 127.0.0.1"
                      : "cannot listen on 127.0.0.1:" + std::to_string(port) +
                            " (in use? try another --port, or 0 for a free one)";
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t length = sizeof address;
  // Reads back the port the kernel chose when `port` was 0.
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  for (size_t i = 0; i < kLoops; ++i) {
    auto loop = std::make_unique<Loop>(*this);
    if (!loop->Ready()) {
      error = "cannot make an event loop: " + std::string(std::strerror(errno));
      return false;
    }
    // Every loop registers the same listening socket, so any loop may accept.
    loop->Listen(listenFd_);
    loops_.push_back(std::move(loop));
  }
  return true;
}

void HttpServer::Serve() {
  if (loops_.empty()) return;
  std::vector<std::thread> others;
  // Loop 0 runs on the calling thread and the other loops get threads of their own; Serve returns
  // once all of them have stopped.
  for (size_t i = 1; i < loops_.size(); ++i) others.emplace_back([this, i] { loops_[i]->Run(); });
  loops_[0]->Run();
  for (std::thread& thread : others) thread.join();
}

void HttpServer::Stop() {
  stopping_.store(true, std::memory_order_release);
  // The wake-ups make each epoll_wait return at once instead of after its 100 ms timeout.
  for (const auto& loop : loops_) loop->Wake();
}

}  // namespace Varn::Host
