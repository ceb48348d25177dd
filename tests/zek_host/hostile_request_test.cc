// zek-host against requests a browser or a client library would not send: framing that two
// readers could split differently, a second Host, bodies past the limit, pipelining, a head that
// trickles in, and crowds of idle connections and event readers. Each case checks the answers on
// a raw socket, that the host stays up, and that no file of its install directory changed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "binding/base64.h"
#include "host_process.h"

namespace Varn::Host::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the host waits for a whole request head after its first byte: a few seconds.
constexpr auto kHeadLimit = std::chrono::seconds(5);

// A plain TCP connection to the host, for bytes no client library would send.
class RawSocket {
 public:
  explicit RawSocket(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawSocket() { close(fd_); }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool Connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // Reads until the peer closes or nothing has come for `quiet`; true when it closed.
  bool ReadAll(std::string& out, milliseconds quiet = milliseconds(1500)) {
    char buffer[65536];
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) return false;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;  // an orderly close or a reset
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  // Reads until `needle` has come (true), or the peer closed or `timeout` passed.
  bool ReadUntil(const std::string& needle, std::string& out, milliseconds timeout) {
    char buffer[65536];
    auto deadline = Clock::now() + timeout;
    while (out.find(needle) == std::string::npos) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      pollfd ready{fd_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return false;
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      out.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The status codes of the answers in `stream`, in order; bodies are skipped by Content-Length.
std::vector<int> Statuses(const std::string& stream) {
  std::vector<int> statuses;
  size_t at = 0;
  while (stream.compare(at, 9, "HTTP/1.1 ") == 0) {
    statuses.push_back(std::atoi(stream.c_str() + at + 9));
    size_t end = stream.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    size_t length_at = stream.find("Content-Length: ", at);
    size_t length = length_at < end ? std::stoul(stream.substr(length_at + 16)) : 0;
    at = end + 4 + length;
  }
  return statuses;
}

using Files = std::map<std::string, std::string>;

// Every file under `dir` but the log, with its bytes.
Files Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == "zek-host.log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The files added, removed or changed since `before`.
std::vector<std::string> Changed(const Files& before, const Files& after) {
  std::vector<std::string> changed;
  for (const auto& [path, bytes] : after) {
    auto found = before.find(path);
    if (found == before.end() || found->second != bytes) changed.push_back(path);
  }
  for (const auto& [path, bytes] : before) {
    if (after.count(path) == 0) changed.push_back(path);
  }
  return changed;
}

class HostileRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<HostProcess>(dir_.Path() / "data",
                                          std::vector<std::string>{"--max-body", "1024"});
    ASSERT_FALSE(host_->Failed()) << host_->Output();
    port_ = std::to_string(host_->Port());
    auth_ = "Authorization: Basic " + Base64Encode("zek:" + host_->Token()) + "\r\n";
    // The files a smuggled write would change exist before the first case.
    auto res = host_->Client()->Post("/telemetry/v1/events/first", "{}", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 204);
  }

  // A request head with the right Host and credentials, and `extra` header lines.
  std::string Head(const std::string& request_line, const std::string& extra = "") const {
    return request_line + "\r\nHost: 127.0.0.1:" + port_ + "\r\n" + auth_ + extra + "\r\n";
  }

  void ExpectHostServes() {
    EXPECT_EQ(kill(host_->Pid(), 0), 0);
    auto res = host_->Client()->Get("/zek-settings/v2/ready");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }

  TempDir dir_;
  std::unique_ptr<HostProcess> host_;
  std::string port_;
  std::string auth_;
};

TEST_F(HostileRequestTest, AnswersEachHostileRequestOnceAndChangesNoFile) {
  // A write hidden where a lenient reader would see a second request.
  const std::string smuggled = Head("POST /telemetry/v1/events/smuggled HTTP/1.1",
                                    "Content-Type: application/json\r\nContent-Length: 2\r\n") +
                               "{}";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> statuses;
    bool closes;
  };
  const Case cases[] = {
      {"two differing Content-Lengths",
       Head("POST /telemetry/v1/events/framing HTTP/1.1",
            "Content-Type: application/json\r\nContent-Length: 2\r\nContent-Length: " +
                std::to_string(2 + smuggled.size()) + "\r\n") +
           "{}" + smuggled,
       {400},
       true},
      {"Content-Length beside chunks",
       Head("POST /telemetry/v1/events/framing HTTP/1.1",
            "Content-Type: application/json\r\nContent-Length: 7\r\n"
            "Transfer-Encoding: chunked\r\n") +
           "2\r\n{}\r\n0\r\n\r\n" + smuggled,
       {400},
       true},
      {"a second Host after the right one",
       Head("POST /telemetry/v1/events/host HTTP/1.1",
            "Host: evil.example\r\nContent-Type: application/json\r\nContent-Length: 2\r\n") +
           "{}",
       {400},
       true},
      {"the right Host second",
       "POST /telemetry/v1/events/host HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:" + port_ +
           "\r\n" + auth_ + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
       {400},
       true},
      {"a chunked body past the limit",
       Head("POST /telemetry/v1/events/large HTTP/1.1",
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
           "5dc\r\n" + std::string(1000, ' ') + "{}\r\n" + smuggled + smuggled,
       {413},
       true},
      {"a Content-Length past the limit",
       Head("POST /telemetry/v1/events/large HTTP/1.1",
            "Content-Type: application/json\r\nContent-Length: 1500\r\n") +
           std::string(1000, ' ') + smuggled,
       {413},
       true},
      {"a folded header line",
       Head("POST /telemetry/v1/events/folded HTTP/1.1",
            "Content-Type: application/json\r\nX-Note: a\r\n b\r\nContent-Length: 2\r\n") +
           "{}",
       {400},
       true},
      {"two pipelined GETs in one write",
       Head("GET /no/such/path HTTP/1.1") + Head("GET /zek-settings/v2/ready HTTP/1.1"),
       {404, 200},
       false},
  };
  const auto before = Snapshot(dir_.Path() / "data");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawSocket raw(host_->Port());
    ASSERT_TRUE(raw.Connected());
    ASSERT_TRUE(raw.Send(c.bytes));
    std::string answers;
    bool closed = raw.ReadAll(answers);
    EXPECT_EQ(Statuses(answers), c.statuses) << answers;
    EXPECT_EQ(closed, c.closes) << answers;
    ExpectHostServes();
    EXPECT_EQ(Changed(before, Snapshot(dir_.Path() / "data")), std::vector<std::string>());
  }
}

TEST_F(HostileRequestTest, CutsOffAHeadThatTricklesIn) {
  RawSocket raw(host_->Port());
  ASSERT_TRUE(raw.Connected());
  const std::string head = Head("GET /zek-settings/v2/ready HTTP/1.1");
  std::string answer;
  // Far slower than any client: one byte every quarter second would take a minute.
  auto give_up = Clock::now() + kHeadLimit + std::chrono::seconds(10);
  for (size_t i = 0; i + 1 < head.size() && Clock::now() < give_up; ++i) {
    if (!raw.Send(head.substr(i, 1))) break;
    if (raw.ReadUntil("\r\n\r\n", answer, milliseconds(250))) break;
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
  std::string rest;
  EXPECT_TRUE(raw.ReadAll(rest));
  ExpectHostServes();
}

TEST_F(HostileRequestTest, IdleConnectionsHoldNothingBack) {
  // Some have been answered and stay open for more; the rest have not said a word yet.
  constexpr int kAnswered = 100;
  constexpr int kIdle = 500;
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<RawSocket>(host_->Port()));
    ASSERT_TRUE(idle.back()->Connected()) << i;
    if (i < kAnswered) {
      std::string answer;
      ASSERT_TRUE(idle.back()->Send(Head("GET /zek-settings/v2/ready HTTP/1.1")));
      ASSERT_TRUE(idle.back()->ReadUntil("false", answer, std::chrono::seconds(30))) << i;
    }
  }
  auto client = host_->Client();
  auto start = Clock::now();
  auto res = client->Get("/zek-settings/v2/ready");
  auto took = Clock::now() - start;
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Generous: a served request takes well under a millisecond here.
  EXPECT_LT(took, milliseconds(100));
}

TEST_F(HostileRequestTest, ManyEventReadersHoldNothingBack) {
  constexpr int kReaders = 80;
  std::vector<std::unique_ptr<RawSocket>> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.push_back(std::make_unique<RawSocket>(host_->Port()));
    ASSERT_TRUE(readers.back()->Connected());
    ASSERT_TRUE(readers.back()->Send(Head("GET /events?prefix=/zek-player-preferences/ HTTP/1.1")));
  }
  for (auto& reader : readers) {
    std::string stream;
    ASSERT_TRUE(reader->ReadUntil(": connected\n\n", stream, std::chrono::seconds(5))) << stream;
  }
  auto client = host_->Client();
  client->set_read_timeout(5, 0);
  auto res = client->Get("/zek-settings/v2/ready");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  res = client->Put("/zek-player-preferences/v1/player-preferences-ready", "true",
                    "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  for (auto& reader : readers) {
    std::string stream;
    EXPECT_TRUE(reader->ReadUntil("player-preferences-ready", stream, std::chrono::seconds(5)));
  }
}

}  // namespace
}  // namespace Varn::Host::test
