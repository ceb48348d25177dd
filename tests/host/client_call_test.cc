// Client calls through the host runtime: not sent, error responses, typed conversion, streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/frame_types.h"
#include "probe_plugin.h"

namespace Varn::Host {
namespace {

class ClientCallTest : public ProbeFixture {
 protected:
  // Services for the fixture's runtime: a signed 42, a string, an echo of the arguments, a 503
  // with an error text, and three status-only errors.
  void SetUp() override {
    ProbeFixture::SetUp();
    runtime_->AddService(PLUGIN_METHOD_GET, "/svc/v1/count", [](const ServiceRequest&) {
      ServiceAnswer answer;
      answer.value.SetSigned(42);
      return answer;
    });
    runtime_->AddService(PLUGIN_METHOD_GET, "/svc/v1/word", [](const ServiceRequest&) {
      ServiceAnswer answer;
      answer.value.SetString("forty-two");
      return answer;
    });
    runtime_->AddService(PLUGIN_METHOD_POST, "/svc/v1/echo", [](const ServiceRequest& request) {
      ServiceAnswer answer;
      answer.value = request.arguments;
      return answer;
    });
    runtime_->AddService(PLUGIN_METHOD_GET, "/svc/v1/broken", [](const ServiceRequest&) {
      // A 503 with an empty value and an error text; the caller's message puts the text after the
      // method and path.
      return ServiceAnswer{503, {}, "down for maintenance"};
    });
    // Error statuses without an error text, some with a value beside them.
    for (uint32_t status : {304u, 418u, 503u}) {
      runtime_->AddService(PLUGIN_METHOD_GET, "/svc/v1/status/" + std::to_string(status),
                           [status](const ServiceRequest&) {
                             // No error text but a value of 42: the caller's message takes the
                             // status phrase, or the number for 418, and the value is dropped.
                             ServiceAnswer answer{status, {}, ""};
                             answer.value.SetSigned(42);
                             return answer;
                           });
    }
  }
};

TEST_F(ClientCallTest, ReportsEachFailureWithItsStatusAndMessage) {
  struct Case {
    uint32_t method;
    std::string path;
    std::vector<CallArgument> arguments;
    uint32_t status;
    std::string message;
  };
  std::vector<Case> cases;
  // A successful row expects status 0 and an empty message.
  cases.push_back({PLUGIN_METHOD_GET, "/svc/v1/count", {}, 0, ""});
  cases.push_back({PLUGIN_METHOD_GET,
                   "/nobody/serves/this",
                   {},
                   404,
                   "Error response for GET /nobody/serves/this: Invalid function"});
  cases.push_back({PLUGIN_METHOD_GET,
                   "/svc/v1/broken",
                   {},
                   503,
                   "Error response for GET /svc/v1/broken: down for maintenance"});
  cases.push_back({PLUGIN_METHOD_GET,
                   "/svc/v1/status/304",
                   {},
                   304,
                   "Error response for GET /svc/v1/status/304: Not Modified"});
  cases.push_back({PLUGIN_METHOD_GET,
                   "/svc/v1/status/503",
                   {},
                   503,
                   "Error response for GET /svc/v1/status/503: Service Unavailable"});
  // A status outside the table of phrases speaks by its number.
  cases.push_back({PLUGIN_METHOD_GET,
                   "/svc/v1/status/418",
                   {},
                   418,
                   "Error response for GET /svc/v1/status/418: 418"});
  // A failed argument stops the request even with a good argument before it. The call reports 400
  // with "Request not sent:" and the argument's own error at the end.
  cases.push_back({PLUGIN_METHOD_PUT,
                   "/svc/v1/count",
                   {Arg("fine", 1), CallArgument{"bad", BindingResult::Error("no such record")}},
                   400,
                   "Request not sent: Error converting parameters for PUT /svc/v1/count: no such "
                   "record"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CallResult result;
    OnHost(
        [&](ProbePlugin& plugin) { result = plugin.CallFunction(c.method, c.path, c.arguments); });
    EXPECT_EQ(result.status, c.status);
    // error is set exactly when a message is expected, and a failed call carries no value even
    // where the service sent 42.
    EXPECT_EQ(result.error, !c.message.empty());
    EXPECT_EQ(result.message, c.message);
    if (result.error) {
      EXPECT_TRUE(result.value.IsEmpty());
    }
  }
}

// A status-only error yields no data for a typed call and no event for a resource listener, though
// the answer holds a value.
TEST_F(ClientCallTest, AStatusOnlyErrorIsNoAnswerForATypedCallOrAListener) {
  TypedCallResult<int32_t> typed;
  std::vector<int64_t> created;
  OnHost([&](ProbePlugin& plugin) {
    typed = plugin.CallFunction<int32_t>(PLUGIN_METHOD_GET, "/svc/v1/status/304");
    plugin.ListenResource("/svc/v1/status/503", [&](const Client::PluginResourceEvent& event) {
      created.push_back(event.data.GetSigned(-1));
    });
  });
  EXPECT_TRUE(typed.error);
  EXPECT_EQ(typed.status, 304u);
  EXPECT_FALSE(typed.data.has_value());
  EXPECT_TRUE(created.empty());
}

// A failed flag without a text, and a success status whose value does not convert.
TEST(ClientCallRecordTest, AFailedFlagAloneIsAnErrorAndAFailedConversionKeepsTheStatus) {
  // A plugin whose SendRequest builds the response itself with no host. The status and failed flag
  // are set per round, and the value is always the string "word".
  struct Flagged : PluginBase {
    uint32_t status = 200;
    uint8_t failed = 0;
    int32_t SendRequest(PluginResponse* response, const PluginRequest*) override {
      *response = PluginResponse{};
      // The value is a string reference into a literal with no release function set.
      response->status = status;
      response->result.failed = failed;
      response->result.value.kind = PLUGIN_CELL_STRING_REF;
      response->result.value.payload.string.text = "word";
      response->result.value.payload.string.length = 4;
      return PLUGIN_HOST_OK;
    }
  } plugin;
  // A failed flag with no text is still an error, and its message takes the phrase for status 500.
  plugin.status = 500;
  plugin.failed = 1;
  CallResult flagged = plugin.CallFunction(PLUGIN_METHOD_GET, "/x");
  EXPECT_TRUE(flagged.error);
  EXPECT_EQ(flagged.status, 500u);
  EXPECT_EQ(flagged.message, "Error response for GET /x: Internal Server Error");

  // Status 200, but "word" cannot convert to int32; the conversion error keeps the status 200.
  plugin.status = 200;
  plugin.failed = 0;
  TypedCallResult<int32_t> unconverted = plugin.CallFunction<int32_t>(PLUGIN_METHOD_GET, "/x");
  EXPECT_TRUE(unconverted.error);
  EXPECT_EQ(unconverted.status, 200u);
  EXPECT_EQ(unconverted.message,
            "Error converting response for GET /x: Value word for '<result>' of type int32 is in "
            "an incorrect format");
}

TEST_F(ClientCallTest, NothingIsSentWhenAnArgumentFails) {
  size_t calls = 0;
  // Counts every request that reaches this path; the failed argument must stop the call before it
  // gets here.
  runtime_->AddService(PLUGIN_METHOD_NONE, "/counted", [&](const ServiceRequest&) {
    ++calls;
    return ServiceAnswer{};
  });
  OnHost([&](ProbePlugin& plugin) {
    CallResult result = plugin.CallFunction(PLUGIN_METHOD_POST, "/counted",
                                            {CallArgument{"x", BindingResult::Error("bad")}});
    EXPECT_EQ(result.status, 400u);
  });
  EXPECT_EQ(calls, 0u);
}

TEST_F(ClientCallTest, SendsNamedArgumentsAndDecodesTheAnswer) {
  CallResult result;
  OnHost([&](ProbePlugin& plugin) {
    // The echo service returns the argument map whole, so each argument can be found by name; 36u
    // comes back unsigned.
    result =
        plugin.CallFunction(PLUGIN_METHOD_POST, "/svc/v1/echo",
                            {Arg("name", std::string("ada")), Arg("age", 36u), Arg("on", true)});
  });
  ASSERT_FALSE(result.error) << result.message;
  EXPECT_EQ(result.value.Find("name").GetString(), "ada");
  EXPECT_EQ(result.value.Find("age").GetUnsigned(), 36u);
  EXPECT_TRUE(result.value.Find("on").GetBool());
}

TEST_F(ClientCallTest, TypedCallsConvertTheAnswerOrSayWhyNot) {
  TypedCallResult<int32_t> number;
  TypedCallResult<int32_t> word;
  TypedCallResult<std::string> missing;
  OnHost([&](ProbePlugin& plugin) {
    // 42 converts to int32. "forty-two" fails with a message naming the value, '<result>' and the
    // type, and a path nobody serves gives 404 and no data.
    number = plugin.CallFunction<int32_t>(PLUGIN_METHOD_GET, "/svc/v1/count");
    word = plugin.CallFunction<int32_t>(PLUGIN_METHOD_GET, "/svc/v1/word");
    missing = plugin.CallFunction<std::string>(PLUGIN_METHOD_GET, "/nothing");
  });
  ASSERT_FALSE(number.error) << number.message;
  EXPECT_EQ(number.data, 42);
  EXPECT_TRUE(word.error);
  EXPECT_FALSE(word.data.has_value());
  EXPECT_EQ(word.message,
            "Error converting response for GET /svc/v1/word: Value forty-two for '<result>' of "
            "type int32 is in an incorrect format");
  EXPECT_TRUE(missing.error);
  EXPECT_EQ(missing.status, 404u);
  EXPECT_FALSE(missing.data.has_value());
}

// Records go both ways through the plugin's type registry.
TEST_F(ClientCallTest, TypedCallsAndArgumentsUseThePluginsRegistryForRecords) {
  runtime_->AddService(PLUGIN_METHOD_POST, "/svc/v1/manager", [](const ServiceRequest& request) {
    ServiceAnswer answer;
    answer.value = request.arguments.Find("resource");
    return answer;
  });
  TypedCallResult<Client::PluginManagerResource> echoed;
  TypedCallResult<Client::PluginManagerResource> unregistered_argument;
  OnHost([&](ProbePlugin& plugin) {
    Client::PluginManagerResource resource;
    resource.state = Client::PluginManagerState::PluginsInitialized;
    echoed = plugin.CallFunction<Client::PluginManagerResource>(
        PLUGIN_METHOD_POST, "/svc/v1/manager", {Arg("resource", resource, &plugin.Registry())});
    unregistered_argument = plugin.CallFunction<Client::PluginManagerResource>(
        PLUGIN_METHOD_POST, "/svc/v1/manager", {Arg("resource", resource)});
  });
  ASSERT_FALSE(echoed.error) << echoed.message;
  ASSERT_TRUE(echoed.data.has_value());
  EXPECT_EQ(echoed.data->state, Client::PluginManagerState::PluginsInitialized);
  EXPECT_EQ(unregistered_argument.status, 400u);
  EXPECT_EQ(unregistered_argument.message,
            "Request not sent: Error converting parameters for POST /svc/v1/manager: Couldn't "
            "convert native value because it's an unregistered structure.");
}

TEST_F(ClientCallTest, BeforeStartNothingIsSent) {
  // Loaded but not started: the plugin has no host to send through, so the call reports 400 with
  // "Request not sent".
  HostRuntime::LoadOutcome load = runtime_->LoadEntry(&ProbePlugin::Load);
  ASSERT_TRUE(load.ok());
  // last points at the instance that this load just created.
  ProbePlugin* unstarted = ProbePlugin::last;
  CallResult result;
  runtime_->RunOnHostThread(
      [&] { result = unstarted->CallFunction(PLUGIN_METHOD_GET, "/svc/v1/count"); });
  EXPECT_EQ(result.status, 400u);
  EXPECT_TRUE(result.error);
  EXPECT_EQ(result.message, "Request not sent: no host to carry GET /svc/v1/count");
}

// A service that answers with a stream body instead of a value; the caller reads the pieces and
// decodes them as JSON.
ServiceHandler Streamed(StreamedBody body) {
  return [body](const ServiceRequest&) {
    ServiceAnswer answer;
    answer.stream = body;
    return answer;
  };
}

TEST_F(ClientCallTest, StreamedAnswersAreReadWholeWithAYieldAfterEachShortPiece) {
  // 5000 bytes: '[', '7', spaces, then ']'. That is longer than one 4096-byte read, and it decodes
  // to a one-element list [7].
  std::string big(5000, ' ');
  big.front() = '[';
  big.back() = ']';
  big[1] = '7';
  struct Case {
    const char* label;
    StreamedBody body;
    size_t yields;
    std::string message;  // empty: the call succeeds
    BindingProperty value;
  };
  BindingProperty one_two_three;
  for (int64_t i = 1; i <= 3; ++i) one_two_three.Append().SetUnsigned(i);
  BindingProperty seven;
  seven.Append().SetUnsigned(7);
  const Case cases[] = {
      // Three short pieces: a yield before each of the two later reads.
      {"small pieces", {{"[1,", "2,", "3]"}, {}}, 2, "", one_two_three},
      // A full 4096-byte read goes on at once; the short rest ends the body.
      {"larger than one read", {{big}, {}}, 0, "", seven},
      {"empty pieces skipped", {{"[1,", "", "2,", "3]"}, {}}, 2, "", one_two_three},
      {"not JSON", {{"[1,", "2"}, {}}, 1, "Error reading streamed response for GET /stream: ", {}},
      {"read fails",
       {{"[1,", "2,", "3]"}, 1},
       1,
       "Error reading streamed response for GET /stream: Stream read error",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh runtime per case, so YieldCount starts from zero for each row.
    auto fresh = std::make_unique<HostRuntime>(clock_);
    HostRuntime::LoadOutcome load = fresh->LoadEntry(&ProbePlugin::Load);
    ASSERT_TRUE(load.ok());
    ASSERT_TRUE(fresh->Start(load.value()));
    ProbePlugin* plugin = ProbePlugin::last;
    fresh->AddService(PLUGIN_METHOD_GET, "/stream", Streamed(c.body));
    CallResult result;
    fresh->RunOnHostThread([&] { result = plugin->CallFunction(PLUGIN_METHOD_GET, "/stream"); });
    EXPECT_EQ(fresh->YieldCount(), c.yields);
    // No wait may stay open after the call, whether it succeeded or failed.
    EXPECT_EQ(fresh->OpenWaits(), 0u);
    if (!c.message.empty()) {
      EXPECT_TRUE(result.error);
      // The decoder's own words follow the prefix.
      EXPECT_EQ(result.message.substr(0, c.message.size()), c.message);
      EXPECT_TRUE(result.value.IsEmpty());
      continue;
    }
    ASSERT_FALSE(result.error) << result.message;
    EXPECT_EQ(result.value, c.value);
  }
}

TEST_F(ClientCallTest, DueTimersRunWhileAStreamedReadYields) {
  runtime_->AddService(PLUGIN_METHOD_GET, "/stream", Streamed({{"[1,", "2]"}, {}}));
  bool fired_during_read = false;
  bool reading = false;
  OnHost([&](ProbePlugin& plugin) {
    plugin.ScheduleAt(
        "due now", [&] { fired_during_read = reading; }, 0);
    reading = true;
    (void)plugin.CallFunction(PLUGIN_METHOD_GET, "/stream");
    reading = false;
  });
  // True only if a yield inside the streamed read ran the timer before the call returned.
  EXPECT_TRUE(fired_during_read);
}

// A response record whose callee set no release function is read, not freed.
TEST(ClientCallRecordTest, AResponseWithoutReleaseFunctionIsReadSafely) {
  struct Plain : PluginBase {
    // The response holds a string reference and no release function; the caller copies the text
    // and frees nothing.
    int32_t SendRequest(PluginResponse* response, const PluginRequest*) override {
      *response = PluginResponse{};
      response->status = 200;
      response->result.value.kind = PLUGIN_CELL_STRING_REF;
      response->result.value.payload.string.text = "kept by callee";
      response->result.value.payload.string.length = 14;
      return PLUGIN_HOST_OK;
    }
  } plain;
  CallResult result = plain.CallFunction(PLUGIN_METHOD_GET, "/anything");
  ASSERT_FALSE(result.error) << result.message;
  EXPECT_EQ(result.value.GetString(), "kept by callee");
}

}  // namespace
}  // namespace Varn::Host
