/*
 * Drives the host runtime with an in-process plugin loaded through an extern "C" entry function.
 * The tests cover routing, plugin-thread confinement, log capture, the raw host API table and load
 * failures. Routing goes to plugin routes first, then to registered services, then to a 404. The
 * fixture loads and starts the plugin, then adds a /svc/ service for every method and a GET-only
 * /svc/inner/ service. This lets a test see the plugin's /svc/shadowed route win over a service. A
 * relay route shows that a request sent back into the host from inside a handler reaches those
 * services.
 */
#include "host/runtime/host_runtime.h"

#include <gtest/gtest.h>

#include <thread>

#include "plugin/plugin_registration.h"
#include "runtime/logger.h"

namespace Varn::Host {
namespace {

// Set by the items handler, so a test can tell which thread ran plugin code; tests read it only
// after their calls return.
std::thread::id g_handler_thread;

// An in-process plugin with a few routes.
class EchoPlugin : public PluginBase {
 public:
  void RegisterApi() override {
    Route(PLUGIN_METHOD_GET, "/echo/v1/items/{id}", [](std::string id) {
      g_handler_thread = std::this_thread::get_id();
      return "item:" + id;
    }).Path("id", "");
    Route(PLUGIN_METHOD_GET, "/svc/shadowed", [] { return "plugin"; });
    Route(PLUGIN_METHOD_POST, "/echo/v1/log", [] {
      Log(0, 1, 0, "hello %d", 5);
      Log(2, 1, 0, "%s", "trouble");
    });
    // Calls back into the host from inside a request, as client calls do.
    Route(PLUGIN_METHOD_GET, "/echo/v1/relay", [this](RouteContext& context) {
      PluginRequest request{};
      request.method = PLUGIN_METHOD_GET;
      request.path = "/svc/inner/thing";
      request.callerHandle = Handle();
      PluginResponse response{};
      SendRequest(&response, &request);
      std::string answer;
      if (response.result.value.kind == PLUGIN_CELL_STRING) {
        answer = response.result.value.payload.string.text;
      }
      context.SetStatus(response.status);
      // The answer was already copied into a std::string, so releasing the response's storage here
      // does not affect the return value; release is called only when the host supplied one.
      if (response.release != nullptr) response.release(&response);
      return answer;
    });
  }
};

// Entry of the form LoadEntry takes; it hands one EchoPlugin to the registration under the name
// "echo".
extern "C" void LoadEcho(PluginLoadRecord* record) {
  PluginRegistration::Register(std::make_unique<EchoPlugin>(), record, "echo");
}

// The reply encodes which service answered and how the request was split. For example, GET
// /svc/inner/a?x=1 with no arguments gives "inner:/svc/inner/a?x=1#", while a PUT to the same path
// reaches the /svc/ service and gives "outer:/svc/inner/a?#".
ServiceHandler Answer(std::string text) {
  return [text](const ServiceRequest& request) {
    ServiceAnswer answer;
    answer.value.SetString(text + ":" + std::string(request.path) + "?" +
                           std::string(request.query) + "#" +
                           std::string(request.arguments.Find("n").GetString()));
    return answer;
  };
}

class HostRuntimeTest : public testing::Test {
 protected:
  void SetUp() override {
    HostRuntime::LoadOutcome load = runtime_.LoadEntry(&LoadEcho);
    ASSERT_TRUE(load.ok()) << load.status().message();
    handle_ = load.value();
    ASSERT_TRUE(runtime_.Start(handle_));
    // PLUGIN_METHOD_NONE lets this prefix serve any method. The GET-only /svc/inner/ service below
    // takes GET under its prefix, and the other methods there fall back to this one.
    runtime_.AddService(PLUGIN_METHOD_NONE, "/svc/", Answer("outer"));
    runtime_.AddService(PLUGIN_METHOD_GET, "/svc/inner/", Answer("inner"));
  }

  HostRuntime runtime_;
  uint32_t handle_ = 0;
};

TEST_F(HostRuntimeTest, RoutesToPluginsThenServicesThenNotFound) {
  struct Case {
    uint32_t method;
    std::string path;
    uint32_t status;
    std::string expected;
  };
  // "/svc" misses the "/svc/" prefix, and a POST to a GET route is not found. An extra segment
  // after {id} is not found either. The relay row shows the nested request answered by the inner
  // service.
  const Case cases[] = {
      {PLUGIN_METHOD_GET, "/echo/v1/items/7", 200, "item:7"},
      {PLUGIN_METHOD_GET, "/svc/shadowed", 200, "plugin"},
      {PLUGIN_METHOD_GET, "/svc/inner/a?x=1", 200, "inner:/svc/inner/a?x=1#"},
      {PLUGIN_METHOD_PUT, "/svc/inner/a", 200, "outer:/svc/inner/a?#"},
      {PLUGIN_METHOD_DELETE, "/svc/", 200, "outer:/svc/?#"},
      {PLUGIN_METHOD_GET, "/svc", 404, "Invalid function"},
      {PLUGIN_METHOD_POST, "/echo/v1/items/7", 404, "Invalid function"},
      {PLUGIN_METHOD_GET, "/echo/v1/items/7/8", 404, "Invalid function"},
      {PLUGIN_METHOD_GET, "/echo/v1/relay", 200, "inner:/svc/inner/thing?#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CallOutcome outcome = runtime_.Call(c.method, c.path);
    EXPECT_EQ(outcome.status, c.status);
    // A successful call carries its text in value and a failed one in error, so the case picks the
    // field by the expected status.
    EXPECT_EQ(c.status == 200 ? std::string(outcome.value.GetString()) : outcome.error, c.expected);
  }
}

TEST_F(HostRuntimeTest, ServicesSeeNamedArguments) {
  PluginNamedArgument argument{};
  argument.name = "n";
  argument.value.kind = PLUGIN_CELL_STRING_REF;
  argument.value.payload.string.text = "v";
  argument.value.payload.string.length = 1;
  PluginRequest request{};
  request.method = PLUGIN_METHOD_POST;
  request.path = "/svc/x";
  request.arguments = &argument;
  request.argumentCount = 1;
  // The service reads argument n from the named arguments, and it appears after "#" in the reply.
  EXPECT_EQ(runtime_.Call(request).value.GetString(), "outer:/svc/x?#v");
}

TEST_F(HostRuntimeTest, CallsPluginsOnTheHostThreadOnly) {
  std::thread::id host_thread;
  // The host thread is not the test's own thread; the assertion below proves that before the
  // handler check relies on it.
  runtime_.RunOnHostThread([&] { host_thread = std::this_thread::get_id(); });
  ASSERT_NE(host_thread, std::this_thread::get_id());
  g_handler_thread = {};
  ASSERT_EQ(runtime_.Call(PLUGIN_METHOD_GET, "/echo/v1/items/1").status, 200u);
  EXPECT_EQ(g_handler_thread, host_thread);
  // Calls from several threads at once are served one by one on that thread.
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    // 200 calls from four threads at once; afterwards the handler must still have run on the host
    // thread.
    callers.emplace_back([&] {
      for (int k = 0; k < 50; ++k) runtime_.Call(PLUGIN_METHOD_GET, "/echo/v1/items/2");
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(g_handler_thread, host_thread);
}

TEST_F(HostRuntimeTest, KeepsLogLinesInOrderWithTheirLevel) {
  ASSERT_EQ(runtime_.Call(PLUGIN_METHOD_POST, "/echo/v1/log").status, 200u);
  std::vector<LogLine> lines = runtime_.LogLines();
  // The runtime may already hold earlier lines, so only the last two are checked, in the order the
  // handler wrote them.
  ASSERT_GE(lines.size(), 2u);
  const LogLine& hello = lines[lines.size() - 2];
  const LogLine& trouble = lines.back();
  EXPECT_EQ(hello.level, 0);
  EXPECT_EQ(hello.text, "hello 5");
  EXPECT_EQ(trouble.level, 2);
  EXPECT_EQ(trouble.text, "trouble");
}

TEST_F(HostRuntimeTest, ReservedIsNotSupportedAndDirectLogLinesAreKept) {
  const PluginHostApi* api = runtime_.Api();
  // The API table passes itself as the first argument to each of its functions.
  EXPECT_EQ(api->Reserved(api, 0, 0), PLUGIN_HOST_NOT_SUPPORTED);
  EXPECT_EQ(api->WriteLog(api, 3, "direct"), PLUGIN_HOST_OK);
  EXPECT_EQ(runtime_.LogLines().back().text, "direct");
}

TEST(HostRuntimeLoadTest, ReportsMissingLibrariesAndEntries) {
  HostRuntime runtime;
  HostRuntime::LoadOutcome missing = runtime.LoadLibrary("/nonexistent/libnone.so", "load_none");
  EXPECT_FALSE(missing.ok());
  EXPECT_FALSE(missing.status().message().empty());
  EXPECT_FALSE(runtime.LoadEntry(nullptr).ok());
  // Loading with this explicit core version is refused, so the outcome is not ok.
  HostRuntime::LoadOutcome refused = runtime.LoadEntry(&LoadEcho, CoreVersion{17, 0, 0});
  EXPECT_FALSE(refused.ok());
  // Handle 0 was never handed out, so Start fails.
  EXPECT_FALSE(runtime.Start(0));
}

}  // namespace
}  // namespace Varn::Host
