/*
 * Fans runtime events out to server-sent-event connections handed over by Adopt, writing chunked
 * HTTP from one writer thread that an eventfd wakes. OnEvent formats each event once and queues
 * the shared bytes for every reader whose prefix starts the event's uri. The thread's Loop reads
 * past what readers send and removes closed ones. Each pass, TakeWork gathers up to kMaxPieces
 * queued pieces per unblocked reader, Send writes them without the lock, and Account pops what
 * went out. A reader whose queue overflows is dropped, and CloseAll ends every stream with the
 * last chunk.
 */
#include "host/zek_host/event_stream.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "binding/binding_property.h"
#include "cell_json/cell_json_renderer.h"
#include "host/runtime/event_name.h"
#include "host/runtime/host_runtime.h"

namespace Varn::Host {
namespace {

std::string JsonOf(const BindingProperty& value) {
  PluginCell cell{};
  BindingProperty::ToBoundary(value, nullptr, cell);
  std::string json = RenderCellJson(cell);
  BindingProperty::ReleaseBoundary(cell);
  return json;
}

// One chunk of a chunked answer; the empty text gives the last chunk.
std::string Chunk(std::string_view text) {
  char size[20];
  // The chunk size is written in hex before CRLF, so a 26-byte text gives "1a\r\n", then the text,
  // then "\r\n". Empty text gives "0\r\n\r\n".
  int length = std::snprintf(size, sizeof size, "%zx\r\n", text.size());
  std::string chunk(size, static_cast<size_t>(length));
  chunk += text;
  chunk += "\r\n";
  return chunk;
}

}  // namespace

EventStream::EventStream() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // If either descriptor fails, no writer thread starts, and Adopt then closes every fd it is
  // given.
  if (epoll_ < 0 || wake_ < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  writer_ = std::thread([this] { Loop(); });
}

EventStream::~EventStream() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock, and the wake lets Loop see it without waiting out its
    // timeout. Readers are closed only after the thread has been joined.
    stopping_ = true;
  }
  Wake();
  if (writer_.joinable()) writer_.join();
  for (auto& [fd, reader] : readers_) close(fd);
  readers_.clear();
  if (wake_ >= 0) close(wake_);
  if (epoll_ >= 0) close(epoll_);
}

void EventStream::Wake() {
  // Adding 1 to the eventfd counter makes epoll report it readable; Loop reads the counter back to
  // zero.
  uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

void EventStream::Adopt(int fd, std::string prefix, std::string head) {
  // These static shared chunks are queued by reference for any number of readers without being
  // copied.
  static const Bytes kHello = std::make_shared<const std::string>(Chunk(": connected\n\n"));
  static const Bytes kLast = std::make_shared<const std::string>(Chunk(""));
  {
    std::lock_guard lock(mutex_);
    if (!writer_.joinable() || stopping_) {
      close(fd);
      return;
    }
    Reader& reader = readers_[fd];
    reader.prefix = std::move(prefix);
    reader.lastWrite = std::chrono::steady_clock::now();
    // Each reader first gets the head it was adopted with, then a comment chunk, so the stream has
    // bytes to send at once.
    Push(reader, std::make_shared<const std::string>(std::move(head)));
    Push(reader, kHello);
    // A stream adopted after CloseAll is given its last chunk straight away and ends once its
    // queue drains.
    if (closed_) {
      Push(reader, kLast);
      reader.ending = true;
    }
    epoll_event event{};
    // The fd is watched for input and hang-up only; EPOLLOUT is added just while a write is
    // blocked.
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }
  Wake();
}

void EventStream::CloseAll() {
  static const Bytes kLast = std::make_shared<const std::string>(Chunk(""));
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [fd, reader] : readers_) {
      if (reader.ending) continue;
      Push(reader, kLast);
      reader.ending = true;
    }
  }
  Wake();
}

size_t EventStream::Readers() {
  std::lock_guard lock(mutex_);
  size_t live = 0;
  // Dropped and ending readers are not counted, though they stay in the map until the writer
  // removes them.
  for (const auto& [fd, reader] : readers_) live += reader.dropped || reader.ending ? 0 : 1;
  return live;
}

bool EventStream::Push(Reader& reader, const Bytes& bytes) {
  // Returns false for a reader that is already dropped, so OnEvent does not wake the writer for
  // it.
  if (reader.dropped) return false;
  // Passing either limit drops the reader and frees its queue. Push still returns true so the
  // caller wakes the writer, and TakeWork then removes the reader.
  if (reader.queue.size() >= kQueueLimit || reader.queuedBytes + bytes->size() > kQueueBytes) {
    reader.dropped = true;
    reader.queue.clear();
    reader.sent = 0;
    reader.queuedBytes = 0;
    return true;
  }
  reader.queue.push_back(bytes);
  reader.queuedBytes += bytes->size();
  return true;
}

void EventStream::Remove(int fd) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  readers_.erase(fd);
}

void EventStream::Loop() {
  epoll_event events[256];
  for (;;) {
    // Pings are due at whole seconds at the earliest; a wake a second is fine enough for them.
    int n = epoll_wait(epoll_, events, std::size(events), 1000);
    // An epoll failure other than an interruption ends the writer thread.
    if (n < 0 && errno != EINTR) return;
    bool stopping = false;
    {
      std::lock_guard lock(mutex_);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_) {
          uint64_t count = 0;
          (void)!read(wake_, &count, sizeof count);
          continue;
        }
        auto found = readers_.find(fd);
        if (found == readers_.end()) continue;
        if ((events[i].events & EPOLLOUT) != 0) {
          // The socket is writable again, so blocked is cleared and EPOLLOUT is no longer watched,
          // which stops it being reported on every wait.
          found->second.blocked = false;
          epoll_event event{};
          event.events = EPOLLIN | EPOLLRDHUP;
          event.data.fd = fd;
          epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
        }
        if ((events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
          // A reader sends nothing that matters; what it sends is read past, and its end of
          // the connection closing ends the stream.
          char scratch[4096];
          ssize_t got = recv(fd, scratch, sizeof scratch, 0);
          // Zero bytes means the peer closed. EAGAIN, EWOULDBLOCK and EINTR only mean there is
          // nothing more to read now.
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Remove(fd);
          }
        }
      }
      // The flag is copied here, and one more write pass runs before the thread returns.
      stopping = stopping_;
    }
    WritePass(std::chrono::steady_clock::now());
    if (stopping) return;
  }
}

void EventStream::WritePass(std::chrono::steady_clock::time_point now) {
  // Sending happens without the lock, so OnEvent and Adopt do not wait on the socket calls;
  // Account takes the lock again afterwards.
  std::vector<PendingWrite> work = TakeWork(now);
  if (work.empty()) return;
  for (PendingWrite& item : work) Send(item);
  std::lock_guard lock(mutex_);
  for (PendingWrite& item : work) Account(item, now);
}

std::vector<EventStream::PendingWrite> EventStream::TakeWork(
    std::chrono::steady_clock::time_point now) {
  static const Bytes kPingChunk = std::make_shared<const std::string>(Chunk(": ping\n\n"));
  std::vector<PendingWrite> work;
  std::lock_guard lock(mutex_);
  std::vector<int> finished;
  for (auto& [fd, reader] : readers_) {
    // Dropped readers, and ending readers whose queue has drained, are collected and removed after
    // the loop, because Remove erases from the map being walked.
    if (reader.dropped || (reader.ending && reader.queue.empty())) {
      finished.push_back(fd);
      continue;
    }
    // A reader that has had nothing written for kPing and has nothing queued gets a ping comment
    // chunk.
    if (reader.queue.empty() && now - reader.lastWrite >= kPing) Push(reader, kPingChunk);
    if (reader.blocked || reader.queue.empty()) continue;
    // The item holds shared pointers to its pieces, so they stay valid while Send runs unlocked
    // even if the queue changes.
    PendingWrite item{fd, reader.sent, {}};
    for (size_t i = 0; i < reader.queue.size() && i < kMaxPieces; ++i) {
      item.pieces.push_back(reader.queue[i]);
    }
    work.push_back(std::move(item));
  }
  for (int fd : finished) Remove(fd);
  return work;
}

void EventStream::Send(PendingWrite& item) {
  iovec pieces[kMaxPieces];
  for (size_t i = 0; i < item.pieces.size(); ++i) {
    // Only the first piece can be partly sent, so the write resumes reader.sent bytes into it.
    size_t skip = i == 0 ? item.sent : 0;
    pieces[i].iov_base = const_cast<char*>(item.pieces[i]->data() + skip);
    pieces[i].iov_len = item.pieces[i]->size() - skip;
  }
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = item.pieces.size();
  // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
  item.written = sendmsg(item.fd, &message, MSG_NOSIGNAL);
  item.error = item.written < 0 ? errno : 0;
}

void EventStream::Account(PendingWrite& item, std::chrono::steady_clock::time_point now) {
  auto found = readers_.find(item.fd);
  if (found == readers_.end()) return;
  Reader& reader = found->second;
  // A reader dropped while its write was in flight is removed now.
  if (reader.dropped) {
    Remove(item.fd);
    return;
  }
  // Retryable errors count as zero bytes written; any other error removes the reader.
  if (item.written < 0) {
    if (item.error != EAGAIN && item.error != EWOULDBLOCK && item.error != EINTR) {
      Remove(item.fd);
      return;
    }
    item.written = 0;
  }
  size_t left = static_cast<size_t>(item.written);
  size_t offered = 0;
  for (const Bytes& piece : item.pieces) offered += piece->size();
  offered -= item.sent;
  // Written bytes are consumed from the front of the queue. With sent 10 and pieces of 30 and 50
  // bytes, offered is 70. Writing 60 pops the first piece (20 bytes left in it) and leaves sent at
  // 40 in the second.
  reader.queuedBytes -= left;
  while (left > 0) {
    size_t rest = reader.queue.front()->size() - reader.sent;
    if (left < rest) {
      reader.sent += left;
      break;
    }
    left -= rest;
    reader.sent = 0;
    reader.queue.pop_front();
  }
  if (item.written > 0) reader.lastWrite = now;
  // A short write means the socket is full, so the reader is marked blocked and watched for
  // EPOLLOUT before it is written to again.
  if (static_cast<size_t>(item.written) < offered) {
    reader.blocked = true;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLOUT;
    event.data.fd = item.fd;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, item.fd, &event);
  } else if (!reader.queue.empty()) {
    // More than one pass's worth was queued: come back at once.
    Wake();
  } else if (reader.ending) {
    // An ending reader whose queue has fully gone out is closed here.
    Remove(item.fd);
  }
}

std::optional<std::pair<std::string, std::string>> EventStream::Format(const PluginEvent& event) {
  std::string name = event.name != nullptr ? event.name : "";
  BindingProperty payload = HostRuntime::DecodePayload(event);
  std::string uri(payload.Find("uri").GetString());
  // A catch-all event is passed on only when it has no uri, or when its uri has no event name of
  // its own.
  if (name == kCatchAllEventName && !uri.empty() && ResourceEventName(uri) != kCatchAllEventName) {
    return std::nullopt;
  }
  BindingProperty name_text;
  name_text.SetString(name);
  std::string json = "{\"name\":" + JsonOf(name_text);
  if (payload.GetType() == BindingPropertyType::Structure && payload.TryFind("uri") != nullptr) {
    const BindingProperty& type = payload.Find("eventType");
    BindingProperty type_name;
    if (type.GetType() == BindingPropertyType::String) {
      type_name = type;
    } else {
      // A numeric eventType maps 0, 1 and 2 to Create, Update and Delete. A missing or non-numeric
      // type reads as 1, and an index of 3 or more becomes Update.
      static constexpr const char* kNames[] = {"Create", "Update", "Delete"};
      uint64_t index = type.GetType() == BindingPropertyType::Unsigned ? type.GetUnsigned() : 1;
      type_name.SetString(index < 3 ? kNames[index] : "Update");
    }
    json += ",\"uri\":" + JsonOf(payload.Find("uri")) + ",\"eventType\":" + JsonOf(type_name) +
            ",\"data\":" + JsonOf(payload.Find("data")) + "}";
  } else {
    // Not a resource event: the payload as it came.
    json += ",\"data\":" + JsonOf(payload) + "}";
  }
  // The message is an SSE data line ending in a blank line, and the uri is returned beside it for
  // prefix matching.
  return std::make_pair(std::move(uri), "data: " + json + "\n\n");
}

void EventStream::OnEvent(const PluginEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // With no readers, the event is not even formatted.
    if (readers_.empty()) return;
  }
  auto formatted = Format(event);
  if (!formatted.has_value()) return;
  const auto& [uri, message] = *formatted;
  // Formatted and framed once; every reader's queue holds the same bytes.
  Bytes chunk = std::make_shared<const std::string>(Chunk(message));
  bool pushed = false;
  {
    std::lock_guard lock(mutex_);
    for (auto& [fd, reader] : readers_) {
      // Readers that are ending, or whose prefix does not start the uri, are skipped; an empty
      // prefix matches every uri.
      if (reader.ending || !uri.starts_with(reader.prefix)) continue;
      pushed = Push(reader, chunk) || pushed;
    }
  }
  // The writer is woken only when some queue took the chunk.
  if (pushed) Wake();
}

}  // namespace Varn::Host
