// The peer of zek-host's GET benchmark on zek-host's own HTTP server: the epoll loops and
// request parser of host/zek_host answering every GET with the same 60-byte JSON body as
// bare_http_server, with no checks and no hop to a host thread. Measured beside zek-host and
// the bare cpp-httplib server, it shows what the server itself costs and what the host adds.
// Prints its port; stops on SIGINT or SIGTERM. Usage: http_bench_server [PORT]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/zek_host/http_server.h"

namespace {

constexpr char kBody[] = R"({"data":{"quality":"high","volume":7.125},"schemaVersion":1})";
static_assert(sizeof kBody - 1 == 60);

class FixedAnswer : public Varn::Host::HttpHandler {
 public:
  std::optional<Varn::Host::HttpAnswer> Screen(const Varn::Host::HttpRequest&) override {
    return std::nullopt;
  }
  Varn::Host::HttpAnswer Handle(Varn::Host::HttpRequest&) override {
    Varn::Host::HttpAnswer answer;
    answer.headers.emplace_back("Content-Type", "application/json");
    answer.body.assign(kBody, sizeof kBody - 1);
    return answer;
  }
  Varn::Host::HttpAnswer Refusal(int status, std::string_view) override {
    Varn::Host::HttpAnswer answer;
    answer.status = status;
    answer.close = true;
    return answer;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 0;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  FixedAnswer handler;
  Varn::Host::HttpServer server(handler, 1 << 20);
  std::string error;
  if (port < 0 || port > 65535 || !server.Bind(static_cast<uint16_t>(port), error)) {
    std::fprintf(stderr, "http_bench_server: %s\n", error.c_str());
    return 1;
  }
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  std::thread serving([&] { server.Serve(); });
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  server.Stop();
  serving.join();
  return 0;
}
