// Resource events through the host runtime: subscriptions and their host listeners, the initial
// Create, exact and wildcard delivery, publishing, and events that must be dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/frame_types.h"
#include "probe_plugin.h"

namespace Varn::Host {
namespace {

using Client::PluginResourceEvent;
using Client::PluginResourceEventType;

// Builds the payload shape the resource listeners decode: uri, eventType as text and a signed data
// field. Tests change one field of it to build payloads that must be dropped.
BindingProperty EventValue(const std::string& uri, const std::string& type, int64_t data) {
  BindingProperty value;
  value.Field("uri").SetString(uri);
  value.Field("eventType").SetString(type);
  value.Field("data").SetSigned(data);
  return value;
}

// One handler call as recorded by Record; data is read with GetSigned(-1).
struct Heard {
  std::string handler;
  std::string uri;
  PluginResourceEventType type;
  int64_t data;
};

class ResourceEventsTest : public ProbeFixture {
 protected:
  // Each handler appends under its tag into the fixture's heard_, so a test compares which
  // handlers ran and in what order.
  ResourceHandler Record(const std::string& handler) {
    return [this, handler](const PluginResourceEvent& event) {
      heard_.push_back({handler, event.uri, event.eventType, event.data.GetSigned(-1)});
    };
  }
  std::vector<Heard> heard_;
};

TEST_F(ResourceEventsTest, ListeningToAPathDeliversItsCurrentValueAsCreate) {
  // This service's answer, 11, is the current value of the session path. ListenResource reads it
  // at once and delivers it as a Create.
  runtime_->AddService(PLUGIN_METHOD_GET, "/zek-login/v1/session", [](const ServiceRequest&) {
    ServiceAnswer answer;
    answer.value.SetSigned(11);
    return answer;
  });
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource("/zek-login/v1/session", Record("session"));
    // Nobody serves this one: nothing is delivered, but the subscription stands.
    plugin.ListenResource("/zek-nowhere/v1/thing", Record("nowhere"));
    // A pattern has no current value to read.
    plugin.ListenResource("/zek-login/v1/*", Record("pattern"));
  });
  // Exactly one delivery: the unserved path and the pattern produced none.
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].handler, "session");
  EXPECT_EQ(heard_[0].uri, "/zek-login/v1/session");
  EXPECT_EQ(heard_[0].type, PluginResourceEventType::Create);
  EXPECT_EQ(heard_[0].data, 11);
  // The unserved path still holds a host listener under its event name.
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_zek-nowhere_v1_thing"), 1u);
}

TEST_F(ResourceEventsTest, AServiceChangeReachesTheExactAndTheWildcardHandlerOnceEach) {
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource("/zek-settings/v2/account/PerksPreferences", Record("exact"));
    plugin.ListenResource("/zek-settings/v2/account/*", Record("wildcard"));
    plugin.ListenResource("/zek-settings/v2/account/*/*", Record("deeper"));
  });
  // All three share the event of their first three segments.
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_zek-settings_v2_account"), 1u);
  struct Case {
    std::string uri;
    std::vector<std::string> handlers;
  };
  // A uri without its leading slash still matches. A fourth-and-fifth-segment path reaches only
  // the two-star pattern. The bare event path reaches no handler, since each one needs a fourth
  // segment.
  const Case cases[] = {
      {"/zek-settings/v2/account/PerksPreferences", {"exact", "wildcard"}},
      {"zek-settings/v2/account/PerksPreferences", {"exact", "wildcard"}},
      {"/zek-settings/v2/account/EsportsPreferences", {"wildcard"}},
      {"/zek-settings/v2/account/PerksPreferences/hud", {"deeper"}},
      {"/zek-settings/v2/account", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    heard_.clear();
    // Every case is published under the same event name, so handlers are chosen by the uri inside
    // the payload, not by the name.
    runtime_->PublishEvent("OnJsonApiEvent_zek-settings_v2_account",
                           EventValue(c.uri, "Update", 3));
    std::vector<std::string> handlers;
    for (const Heard& heard : heard_) {
      handlers.push_back(heard.handler);
      EXPECT_EQ(heard.type, PluginResourceEventType::Update);
      EXPECT_EQ(heard.data, 3);
    }
    EXPECT_EQ(handlers, c.handlers);
  }
}

// A pattern whose star lies within the first three segments listens under a name of its own, so
// the host hands an event on the covered path to both listeners.
TEST_F(ResourceEventsTest, AnExactPathAndAPatternCoveringItHearEachEventOnce) {
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource("/zek-login/v1/session", Record("exact"));
    plugin.ListenResource("/zek-login/v1/*", Record("pattern"));
  });
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_zek-login_v1_session"), 1u);
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_zek-login_v1_*"), 1u);
  runtime_->PublishEvent("OnJsonApiEvent_zek-login_v1_session",
                         EventValue("/zek-login/v1/session", "Update", 4));
  std::vector<std::string> handlers;
  for (const Heard& heard : heard_) handlers.push_back(heard.handler);
  // Each handler once, the exact one first.
  EXPECT_EQ(handlers, (std::vector<std::string>{"exact", "pattern"}));
}

TEST_F(ResourceEventsTest, ASubscriptionTheHostRefusedIsNotCounted) {
  // Loads a second probe without starting it; ProbePlugin::last now points to it, while plugin_
  // still names the started one.
  HostRuntime::LoadOutcome load = runtime_->LoadEntry(&ProbePlugin::Load);
  ASSERT_TRUE(load.ok());
  ProbePlugin* unstarted = ProbePlugin::last;
  const std::string name = "OnJsonApiEvent_svc_v1_early";
  runtime_->RunOnHostThread([&] {
    // Before Start the host refuses this subscription, and the plugin does not count it.
    unstarted->ListenResource("/svc/v1/early", Record("early"));
    EXPECT_EQ(unstarted->SubscriptionCount(name), 0u);
  });
  ASSERT_TRUE(runtime_->Start(load.value()));
  // After Start the same call succeeds. Had the refused attempt been counted too, the count would
  // be 2 and the one Unsubscribe below would leave the host listener in place.
  runtime_->RunOnHostThread([&] { unstarted->ListenResource("/svc/v1/early", Record("early")); });
  EXPECT_EQ(runtime_->ListenerCount(name), 1u);
  runtime_->PublishEvent(name, EventValue("/svc/v1/early", "Update", 2));
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].data, 2);
  // One subscription counted, so one unsubscribe removes the listener.
  runtime_->RunOnHostThread([&] { unstarted->Unsubscribe("/svc/v1/early"); });
  EXPECT_EQ(runtime_->ListenerCount(name), 0u);
}

// A star within the first three segments lands in the event name itself; the host matches such
// a listened name against the names events are published under.
TEST_F(ResourceEventsTest, APatternWithinTheFirstSegmentsHearsEveryEventItMatches) {
  OnHost(
      [&](ProbePlugin& plugin) { plugin.ListenResource("/zek-game-settings/v1/*", Record("p")); });
  // The listener name keeps the star itself.
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_zek-game-settings_v1_*"), 1u);
  runtime_->PublishEvent("OnJsonApiEvent_zek-game-settings_v1_game-settings",
                         EventValue("/zek-game-settings/v1/game-settings", "Update", 1));
  runtime_->PublishEvent("OnJsonApiEvent_zek-game-settings_v1_input-settings",
                         EventValue("/zek-game-settings/v1/input-settings", "Update", 2));
  // Outside the pattern, so only the first two events are heard.
  runtime_->PublishEvent("OnJsonApiEvent_zek-login_v1_session",
                         EventValue("/zek-login/v1/session", "Update", 3));
  ASSERT_EQ(heard_.size(), 2u);
  EXPECT_EQ(heard_[0].uri, "/zek-game-settings/v1/game-settings");
  EXPECT_EQ(heard_[1].uri, "/zek-game-settings/v1/input-settings");
}

TEST_F(ResourceEventsTest, PathsSharingAnEventNameShareOneHostListenerUntilTheLastUnsubscribe) {
  const std::string shared = "OnJsonApiEvent_zek-game-settings_v1_game-settings";
  const std::string other = "OnJsonApiEvent_zek-game-settings_v1_input-settings";
  OnHost([&](ProbePlugin& plugin) {
    // Both game-settings paths map to the shared event name, so they share one host listener.
    plugin.Subscribe("/zek-game-settings/v1/game-settings");
    plugin.Subscribe("/zek-game-settings/v1/game-settings/video");
    plugin.Subscribe("/zek-game-settings/v1/input-settings");
  });
  EXPECT_EQ(runtime_->ListenerCount(shared), 1u);
  EXPECT_EQ(runtime_->ListenerCount(other), 1u);
  // Two subscriptions under one name, counted by the plugin.
  OnHost([&](ProbePlugin& plugin) { EXPECT_EQ(plugin.SubscriptionCount(shared), 2u); });

  OnHost([&](ProbePlugin& plugin) { plugin.Unsubscribe("/zek-game-settings/v1/game-settings"); });
  // One subscription remains, so the host listener stays.
  EXPECT_EQ(runtime_->ListenerCount(shared), 1u);
  OnHost([&](ProbePlugin& plugin) {
    plugin.Unsubscribe("/zek-game-settings/v1/game-settings/video");
    // One more than there were subscriptions changes nothing.
    plugin.Unsubscribe("/zek-game-settings/v1/game-settings");
  });
  // The shared listener goes with its last subscription, and the other name is untouched.
  EXPECT_EQ(runtime_->ListenerCount(shared), 0u);
  EXPECT_EQ(runtime_->ListenerCount(other), 1u);
}

TEST_F(ResourceEventsTest, UndecodableOrUnwantedEventsAreDroppedSilently) {
  OnHost([&](ProbePlugin& plugin) { plugin.ListenResource("/svc/v1/thing", Record("thing")); });
  const std::string name = "OnJsonApiEvent_svc_v1_thing";
  // Taken before publishing so the test can prove that dropped events write no log line.
  size_t lines = runtime_->LogLines().size();
  BindingProperty text;
  text.SetString("not an event");
  // An eventType the listener does not accept, in an otherwise well-formed payload.
  BindingProperty bad_type = EventValue("/svc/v1/thing", "Upsert", 1);
  runtime_->PublishEvent(name, text);
  runtime_->PublishEvent(name, bad_type);
  // An empty payload, then an event under a name no one listens to.
  runtime_->PublishEvent(name, BindingProperty());
  runtime_->PublishEvent("OnJsonApiEvent_svc_v1_other", EventValue("/svc/v1/other", "Update", 1));
  EXPECT_TRUE(heard_.empty());
  EXPECT_EQ(runtime_->LogLines().size(), lines);
  // The listener still works after all that.
  runtime_->PublishEvent(name, EventValue("/svc/v1/thing", "Delete", 4));
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_EQ(heard_[0].type, PluginResourceEventType::Delete);
}

TEST_F(ResourceEventsTest, TypedHandlersGetConvertedDataOrNothing) {
  std::vector<int32_t> numbers;
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource<int32_t>(
        "/svc/v1/number",
        [&](const Client::TypedResourceEvent<int32_t>& event) { numbers.push_back(event.data); });
  });
  const std::string name = "OnJsonApiEvent_svc_v1_number";
  // 8 fits int32 and is delivered. The text "eight" and 2^40 (1099511627776, above the int32
  // maximum of 2147483647) do not convert, and the handler is not called for them.
  runtime_->PublishEvent(name, EventValue("/svc/v1/number", "Update", 8));
  BindingProperty words = EventValue("/svc/v1/number", "Update", 0);
  words.Field("data").SetString("eight");
  runtime_->PublishEvent(name, words);
  runtime_->PublishEvent(name, EventValue("/svc/v1/number", "Update", int64_t{1} << 40));
  EXPECT_EQ(numbers, std::vector<int32_t>{8});
}

TEST_F(ResourceEventsTest, TypedHandlersConvertRegisteredRecords) {
  std::vector<Client::PluginManagerState> states;
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource<Client::PluginManagerResource>(
        "/plugin-manager/v1/state",
        [&](const Client::TypedResourceEvent<Client::PluginManagerResource>& event) {
          states.push_back(event.data.state);
        });
  });
  BindingProperty ready = EventValue("/plugin-manager/v1/state", "Update", 0);
  // Reset clears the number so data can become a record with a state string. "Sleeping" does not
  // convert to a state, so only the first event reaches the handler.
  ready.Field("data").Reset();
  ready.Field("data").Field("state").SetString("PluginsInitialized");
  BindingProperty bad = ready;
  bad.Field("data").Field("state").SetString("Sleeping");
  runtime_->PublishEvent("OnJsonApiEvent_plugin-manager_v1_state", ready);
  runtime_->PublishEvent("OnJsonApiEvent_plugin-manager_v1_state", bad);
  EXPECT_EQ(states, std::vector<Client::PluginManagerState>{
                        Client::PluginManagerState::PluginsInitialized});
}

TEST_F(ResourceEventsTest, PublishingGoesOutUnderTheDerivedNameAndAgainUnderTheGeneralOne) {
  // The observer must be registered before publishing; it sees events only from then on.
  RecordEvents();
  OnHost([&](ProbePlugin& plugin) {
    BindingProperty value;
    value.Field("schemaVersion").SetSigned(2);
    // Goes out under the name built from the path, "OnJsonApiEvent_zek-settings_v2_local", and
    // again under the general name with the same payload.
    plugin.PublishResourceEvent(PluginResourceEventType::Update, "/zek-settings/v2/local/hud",
                                value);
    // The root path's name is already the general one, so it goes out once, making three events in
    // all.
    plugin.PublishResourceEvent(PluginResourceEventType::Create, "/", 5);
  });
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].name, "OnJsonApiEvent_zek-settings_v2_local");
  EXPECT_EQ(events_[1].name, "OnJsonApiEvent");
  EXPECT_EQ(events_[0].payload, events_[1].payload);
  EXPECT_EQ(events_[0].payload.Find("uri").GetString(), "/zek-settings/v2/local/hud");
  EXPECT_EQ(events_[0].payload.Find("eventType").GetString(), "Update");
  EXPECT_EQ(events_[0].payload.Find("data").Find("schemaVersion").GetSigned(), 2);
  // A path whose name is the general one goes out once.
  EXPECT_EQ(events_[2].name, "OnJsonApiEvent");
  EXPECT_EQ(events_[2].payload.Find("data").GetSigned(), 5);
}

TEST_F(ResourceEventsTest, AHandlerMayPublishAndResubscribeWhileItIsCalled) {
  RecordEvents();
  int calls = 0;
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource("/svc/v1/echo", [&](const PluginResourceEvent& event) {
      ++calls;
      // Replaces this very handler and drops the last subscription while it runs.
      plugin.ListenResource("/svc/v1/echo", Record("replacement"));
      plugin.Unsubscribe("/svc/v1/echo");
      plugin.Unsubscribe("/svc/v1/echo");
      // Published while the handler is still running; the observer records these before the echo
      // event itself.
      plugin.PublishResourceEvent(PluginResourceEventType::Update, "/svc/v1/answer", event.data);
    });
  });
  runtime_->PublishEvent("OnJsonApiEvent_svc_v1_echo", EventValue("/svc/v1/echo", "Update", 9));
  // The replacement handler was not called for the event already in flight.
  EXPECT_EQ(calls, 1);
  // Observers see an event after its listeners: the two the handler published come first.
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].name, "OnJsonApiEvent_svc_v1_answer");
  EXPECT_EQ(events_[0].payload.Find("data").GetSigned(), 9);
  EXPECT_EQ(events_[2].name, "OnJsonApiEvent_svc_v1_echo");
  // After the two unsubscribes, no host listener remains on the echo name.
  EXPECT_EQ(runtime_->ListenerCount("OnJsonApiEvent_svc_v1_echo"), 0u);
}

TEST_F(ResourceEventsTest, StopRemovesEveryListenerAndLaterEventsReachNobody) {
  OnHost([&](ProbePlugin& plugin) {
    plugin.ListenResource("/svc/v1/a", Record("a"));
    plugin.ListenResource("/svc/v2/*", Record("b"));
  });
  EXPECT_FALSE(runtime_->ListenedNames().empty());
  // Stop removes the plugin's listeners under exact and pattern names alike, so later events reach
  // no handler.
  runtime_->Stop(handle_);
  EXPECT_TRUE(runtime_->ListenedNames().empty());
  runtime_->PublishEvent("OnJsonApiEvent_svc_v1_a", EventValue("/svc/v1/a", "Update", 1));
  EXPECT_TRUE(heard_.empty());
}

}  // namespace
}  // namespace Varn::Host
