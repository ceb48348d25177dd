// Telemetry and service-proxy messages through the host runtime.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "probe_plugin.h"

namespace Varn::Host {
namespace {

using Reply = Client::AppModule::PluginServiceProxyResponse;

// Builds a reply record with the six string fields a proxy reply carries. Status is fixed at "200"
// and error is empty, so the tests only vary the uuid, service, method and payload that decide
// where a reply is routed.
BindingProperty ReplyValue(const std::string& uuid, const std::string& service,
                           const std::string& method, const std::string& payload) {
  BindingProperty value;
  value.Field("uuid").SetString(uuid);
  value.Field("serviceName").SetString(service);
  value.Field("methodName").SetString(method);
  value.Field("payload").SetString(payload);
  value.Field("status").SetString("200");
  value.Field("error").SetString("");
  return value;
}

class ServiceProxyTest : public ProbeFixture {
 protected:
  // The plugin's tables of received replies, pending requests and push handlers, filled by the
  // events the tests publish through runtime_.
  ServiceProxyTables& Tables() { return plugin_->ServiceProxyMessages(); }
};

TEST_F(ServiceProxyTest, StartListensToTheThreeServiceProxyEvents) {
  // Each name in ServiceProxy::kEvents must have exactly one listener once the fixture has started
  // the plugin. After Stop the runtime lists no listened name at all, so stopping removes each of
  // them.
  for (std::string_view name : ServiceProxy::kEvents) {
    SCOPED_TRACE(name);
    EXPECT_EQ(runtime_->ListenerCount(std::string(name)), 1u);
  }
  runtime_->Stop(handle_);
  EXPECT_TRUE(runtime_->ListenedNames().empty());
}

// Uuid events are stored under their uuid and method events under "service.method". Two replies
// for "u-1" leave one entry holding "second", so the count is 2, not 3.
TEST_F(ServiceProxyTest, RepliesAreKeptByKeyAndTheLaterOneWins) {
  runtime_->PublishEvent("OnServiceProxyUuidEvent", ReplyValue("u-1", "store", "buy", "first"));
  runtime_->PublishEvent("OnServiceProxyUuidEvent", ReplyValue("u-1", "store", "buy", "second"));
  runtime_->PublishEvent("OnServiceProxyMethodEvent", ReplyValue("u-2", "store", "list", "x"));
  EXPECT_EQ(Tables().ReceivedCount(), 2u);
  ASSERT_TRUE(Tables().Received("u-1").has_value());
  EXPECT_EQ(Tables().Received("u-1")->payload, "second");
  ASSERT_TRUE(Tables().Received("store.list").has_value());
  EXPECT_EQ(Tables().Received("store.list")->uuid, "u-2");
}

// The pending request is keyed "store.buy". The uuid event with the same service and method does
// not fulfil it; only a method event does, and only once, so "again" never reaches the callback.
TEST_F(ServiceProxyTest, APendingRequestIsFulfilledOnceWithALogLine) {
  std::vector<std::string> payloads;
  Tables().AddPendingRequest("store.buy",
                             [&](const Reply& reply) { payloads.push_back(reply.payload); });
  runtime_->PublishEvent("OnServiceProxyUuidEvent", ReplyValue("u-9", "store", "buy", "by uuid"));
  EXPECT_TRUE(payloads.empty());
  runtime_->PublishEvent("OnServiceProxyMethodEvent", ReplyValue("u-9", "store", "buy", "paid"));
  runtime_->PublishEvent("OnServiceProxyMethodEvent", ReplyValue("u-9", "store", "buy", "again"));
  EXPECT_EQ(payloads, std::vector<std::string>{"paid"});
  EXPECT_EQ(LinesWith("Fulfilled service proxy request"),
            std::vector<std::string>{"probe: Fulfilled service proxy request: store.buy"});
  // The unclaimed replies stay until stop clears them.
  EXPECT_EQ(Tables().ReceivedCount(), 2u);
  // Stop runs on the host thread through OnHost, and it empties the received table.
  OnHost([](ProbePlugin& plugin) { plugin.Stop(); });
  EXPECT_EQ(Tables().ReceivedCount(), 0u);
}

// Async events carry an empty uuid and are routed by "service.method" to a push handler. A push is
// never kept in the received table, whether or not a handler exists.
TEST_F(ServiceProxyTest, PushesGoToTheirHandlerOrLogThatThereIsNone) {
  std::vector<std::string> pushed;
  Tables().AddPushHandler("chat.message",
                          [&](const Reply& reply) { pushed.push_back(reply.payload); });
  runtime_->PublishEvent("OnServiceProxyAsyncEvent", ReplyValue("", "chat", "message", "hello"));
  runtime_->PublishEvent("OnServiceProxyAsyncEvent", ReplyValue("", "chat", "typing", "..."));
  EXPECT_EQ(pushed, std::vector<std::string>{"hello"});
  EXPECT_EQ(LinesWith("Could not find registered handler"),
            std::vector<std::string>{
                "probe: Could not find registered handler for async service proxy event "
                "chat.typing"});
  EXPECT_EQ(Tables().ReceivedCount(), 0u);
}

// One payload is a bare string and the other has a numeric uuid. Neither adds an entry, and the
// log length is unchanged, so no warning is written either.
TEST_F(ServiceProxyTest, PayloadsThatAreNoReplyAreDroppedSilently) {
  size_t lines = runtime_->LogLines().size();
  BindingProperty text;
  text.SetString("junk");
  BindingProperty numbers;
  numbers.Field("uuid").SetSigned(4);
  runtime_->PublishEvent("OnServiceProxyUuidEvent", text);
  runtime_->PublishEvent("OnServiceProxyAsyncEvent", numbers);
  EXPECT_EQ(Tables().ReceivedCount(), 0u);
  EXPECT_EQ(runtime_->LogLines().size(), lines);
}

class TelemetryTest : public ProbeFixture {};

// Each case builds a fresh runtime with its own POST service. The lambda records the path and the
// arguments and returns the case's answer. The default ServiceAnswer stands for success with
// status 0; the other answers 500 with an error.
TEST_F(TelemetryTest, MembersGoAsNamedArgumentsAndTheFutureIsCompleteEitherWay) {
  struct Case {
    const char* label;
    ServiceAnswer answer;
    bool error;
    uint32_t status;
  };
  const Case cases[] = {
      {"accepted", ServiceAnswer{}, false, 0},
      {"sink fails", ServiceAnswer{500, {}, "sink unavailable"}, true, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto fresh = std::make_unique<HostRuntime>(clock_);
    HostRuntime::LoadOutcome load = fresh->LoadEntry(&ProbePlugin::Load);
    ASSERT_TRUE(load.ok());
    ASSERT_TRUE(fresh->Start(load.value()));
    ProbePlugin* plugin = ProbePlugin::last;
    std::string path;
    BindingProperty arguments;
    ServiceAnswer answer = c.answer;
    // The service is registered on the prefix; the event name is appended to the path, as the
    // expected path below shows.
    fresh->AddService(PLUGIN_METHOD_POST, "/telemetry/v1/events/", [&](const ServiceRequest& r) {
      path = std::string(r.path);
      arguments = r.arguments;
      return answer;
    });
    BindingProperty payload;
    payload.Field("type").SetString("QEVPreferences");
    payload.Field("count").SetUnsigned(3);
    std::future<CallResult> sent;
    fresh->RunOnHostThread(
        [&] { sent = plugin->SendTelemetryEvent("qev__preferences__event", payload); });
    // A ready future right after RunOnHostThread means the send completes within the host call
    // itself. This holds when the sink fails too.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    CallResult result = sent.get();
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(path, "/telemetry/v1/events/qev__preferences__event");
    // The payload object goes over unchanged as the named arguments.
    EXPECT_EQ(arguments, payload);
  }
}

// The plugin is loaded but never started. Sending still completes at once, with an error and
// status 400.
TEST(TelemetryBeforeStartTest, CompletesWithANotSentFailure) {
  HostRuntime runtime;
  HostRuntime::LoadOutcome load = runtime.LoadEntry(&ProbePlugin::Load);
  ASSERT_TRUE(load.ok());
  ProbePlugin* plugin = ProbePlugin::last;
  std::future<CallResult> sent;
  runtime.RunOnHostThread([&] { sent = plugin->SendTelemetryEvent("x", BindingProperty()); });
  ASSERT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  CallResult result = sent.get();
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.status, 400u);
}

}  // namespace
}  // namespace Varn::Host
