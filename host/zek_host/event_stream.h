// EventStream: every event published on the host, fanned out to the readers of GET /events as
// Server-Sent Events. The host thread formats each event once, as one chunk of the chunked
// answer, and queues a shared reference to it for every reader it concerns; one writer thread
// polls the readers' sockets and writes out what they can take. A reader that falls kQueueLimit
// events or kQueueBytes behind is dropped (its connection closed) rather than holding anyone
// back. The catch-all copy that publishers send of each resource event ("OnJsonApiEvent") is
// not streamed twice.
#ifndef ZEK_HOST_ZEK_HOST_EVENT_STREAM_H_
#define ZEK_HOST_ZEK_HOST_EVENT_STREAM_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zek/plugin_abi.h"

namespace Varn::Host {

class EventStream {
 public:
  // A reader may fall this many events, or bytes, behind before it is dropped.
  static constexpr size_t kQueueLimit = 1024;
  static constexpr size_t kQueueBytes = 4u << 20;
  // A reader that has had nothing for this long gets a comment line, so that it can tell a
  // quiet stream from a dead one.
  static constexpr auto kPing = std::chrono::seconds(15);

  // Starts the writer thread.
  EventStream();
  // Closes every reader's connection and ends the writer thread.
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Takes over the non-blocking socket `fd` of an accepted GET /events: writes `head` (the
  // answer's head), then the events whose uri starts with `prefix` (every event when empty).
  // The stream owns and closes `fd` from now on, even when the writer could not start.
  void Adopt(int fd, std::string prefix, std::string head);
  // Ends every reader's stream with the last chunk and closes it; later readers are ended as
  // soon as they are adopted.
  void CloseAll();
  size_t Readers();

  // Called for each published event, on the host thread.
  void OnEvent(const PluginEvent& event);

  // The SSE message of an event: "data: {...}\n\n"; nullopt for the catch-all copies.
  static std::optional<std::pair<std::string, std::string>> Format(const PluginEvent& event);

 private:
  using Bytes = std::shared_ptr<const std::string>;
  struct Reader {
    std::string prefix;
    std::deque<Bytes> queue;  // the first may be partly written: `sent` bytes of it
    size_t sent = 0;
    size_t queuedBytes = 0;
    std::chrono::steady_clock::time_point lastWrite;
    bool ending = false;  // close once the queue is out
    bool dropped = false;
    bool blocked = false;  // the socket took less than offered; wait for EPOLLOUT
  };

  void Loop();
  // Queues `bytes` for `reader`, or drops the reader when that would put it past the limits.
  // True when the writer has something new to do. REQUIRES: mutex_ held.
  static bool Push(Reader& reader, const Bytes& bytes);
  // What one pass writes to one reader.
  static constexpr size_t kMaxPieces = 64;
  struct PendingWrite {
    int fd;
    size_t sent;
    std::vector<Bytes> pieces;  // held here, so the bytes outlive a drop while they are written
    ssize_t written = 0;
    int error = 0;
  };

  // One pass of the writer: pings, writes, and closes the finished or dropped readers.
  void WritePass(std::chrono::steady_clock::time_point now);
  // Under the lock: queues due pings, closes finished readers, and takes what each other
  // unblocked reader has queued.
  std::vector<PendingWrite> TakeWork(std::chrono::steady_clock::time_point now);
  // Without the lock: writes what the socket takes now.
  static void Send(PendingWrite& item);
  // Drops what was written from the reader's queue; a reader whose socket took less waits for
  // EPOLLOUT. REQUIRES: mutex_ held.
  void Account(PendingWrite& item, std::chrono::steady_clock::time_point now);
  void Wake();
  // REQUIRES: mutex_ held.
  void Remove(int fd);

  int epoll_ = -1;
  int wake_ = -1;
  bool stopping_ = false;  // guarded by mutex_
  bool closed_ = false;    // guarded by mutex_
  // Guards the readers and their queues. The writer does not hold it while it writes, so the
  // host thread never waits on a socket.
  std::mutex mutex_;
  std::unordered_map<int, Reader> readers_;
  std::thread writer_;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_EVENT_STREAM_H_
