/*
 * Checks how the event bus delivers a published event when its listeners add, remove or replace
 * listeners during that delivery. The Bus harness owns an EventBus and gives each handle 1..20 a
 * fixed context record. It logs the called handles into one string and runs a one-shot action on a
 * chosen listener's first call. Each case arms one action, publishes twice, and compares the
 * handles called for the event in flight with those called for the next event. Other tests cover
 * adding the same listener twice, and the counts and names the bus reports after listeners are
 * removed mid-event.
 */
#include "host/runtime/event_bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Varn::Host {
namespace {

// Publish, PublishNested and Remove always use this name; only Add can register under another one.
constexpr const char* kName = "OnJsonApiEvent_zek-settings_v2_local";

// Listeners 1..n of one event name, each recording its handle when called. A case may act on the
// bus the first time a given listener is called, which is how listeners change the bus mid-event.
class Bus {
 public:
  // Context record handed to the bus with each listener, so the static Called can find both the
  // harness and the handle it stands for.
  struct Who {
    Bus* bus;
    uint32_t handle;
  };

  explicit Bus(uint32_t listeners) {
    // All 20 records are built before any listener is added, because Add stores &who_[handle - 1]
    // in the bus and a later push_back could move them; so Add takes handles 1..20 only.
    for (uint32_t handle = 1; handle <= 20; ++handle) who_.push_back(Who{this, handle});
    for (uint32_t handle = 1; handle <= listeners; ++handle) Add(handle);
  }
  void Add(uint32_t handle, const char* name = kName) {
    // Adding the same name and handle again replaces the earlier listener rather than adding a
    // second one, as the TheSameListenerTwice cases expect.
    bus_.AddListener(name, handle, &Bus::Called, &who_[handle - 1], 0);
  }
  void Remove(uint32_t handle) { bus_.RemoveListener(kName, handle); }
  // Actions are one-shot: Called erases an action before running it, so it fires only on that
  // handle's next call.
  void On(uint32_t handle, std::function<void(Bus&)> action) {
    actions_.emplace_back(handle, std::move(action));
  }
  // The handles called, space-separated.
  std::string Publish() {
    // Clearing here and not in PublishNested means handles called by a nested event appear inside
    // the result of the outer Publish.
    calls_.clear();
    PluginEvent event{};
    event.name = kName;
    bus_.Publish(event);
    return calls_;
  }
  // Leaves calls_ alone, so the nested event's handles are interleaved with the outer event's
  // handles in one string.
  void PublishNested() {
    PluginEvent event{};
    event.name = kName;
    bus_.Publish(event);
  }
  EventBus& bus() { return bus_; }

 private:
  static void Called(const PluginEvent* event) {
    Who* who = static_cast<Who*>(event->context);
    Bus& self = *who->bus;
    if (!self.calls_.empty()) self.calls_ += ' ';
    self.calls_ += std::to_string(who->handle);
    // Only the first armed action for this handle runs; the loop stops after it.
    for (auto it = self.actions_.begin(); it != self.actions_.end(); ++it) {
      if (it->first != who->handle) continue;
      // The action is moved out and erased before it runs. It may call On, which can reallocate
      // actions_ and invalidate it, or it may publish again and re-enter Called; erasing first
      // also stops the nested call from running the same action again.
      auto action = std::move(it->second);
      self.actions_.erase(it);
      action(self);
      break;
    }
  }

  EventBus bus_;
  std::vector<Who> who_;
  std::vector<std::pair<uint32_t, std::function<void(Bus&)>>> actions_;
  std::string calls_;
};

TEST(EventBusTest, ListenersChangingTheBusDuringDelivery) {
  struct Case {
    const char* what;
    uint32_t listeners;
    uint32_t acting;  // the listener whose first call runs `action`
    std::function<void(Bus&)> action;
    const char* first;   // handles called for the event in flight
    const char* second;  // and for the next one
  };
  const Case cases[] = {
      {"nothing changes", 3, 1, [](Bus&) {}, "1 2 3", "1 2 3"},
      {"a later listener removed is not called", 3, 1, [](Bus& b) { b.Remove(3); }, "1 2", "1 2"},
      {"an earlier listener removed", 3, 2, [](Bus& b) { b.Remove(1); }, "1 2 3", "2 3"},
      {"a listener removing itself", 3, 2, [](Bus& b) { b.Remove(2); }, "1 2 3", "1 3"},
      {"the last listener removing itself", 1, 1, [](Bus& b) { b.Remove(1); }, "1", ""},
      {"every listener removed by the first", 3, 1,
       [](Bus& b) {
         // Listener 1 removes everyone, itself included, so this event calls only "1" and the next
         // calls nobody.
         b.Remove(1);
         b.Remove(2);
         b.Remove(3);
       },
       "1", ""},
      {"a listener added is called from the next event", 3, 2, [](Bus& b) { b.Add(4); }, "1 2 3",
       "1 2 3 4"},
      {"many added, growing the list", 2, 1,
       [](Bus& b) {
         // Adds 18 listeners mid-event. None is called in flight, and the next event calls all 20
         // in order of addition.
         for (uint32_t handle = 3; handle <= 20; ++handle) b.Add(handle);
       },
       "1 2", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"},
      {"a later listener replaced (same name and handle) keeps its place", 3, 1,
       [](Bus& b) { b.Add(2); }, "1 3", "1 2 3"},
      {"a later listener removed and added again goes last", 3, 1,
       [](Bus& b) {
         // Removing 2 and adding it back before 2 is reached skips it in flight and puts it after
         // 3. A plain re-add, as in the case above, keeps its place but is also skipped in flight.
         b.Remove(2);
         b.Add(2);
       },
       "1 3", "1 3 2"},
      {"a plugin's listeners all removed", 3, 1, [](Bus& b) { b.bus().RemoveAll(3); }, "1 2",
       "1 2"},
      {"a nested event sees the list as it is then", 3, 1,
       [](Bus& b) {
         // Trace: the outer event calls 1, whose action runs the nested event. That calls 1 (no
         // action left), 2 and 4. The outer event then reaches 2, skips the removed 3 and does not
         // call the newly added 4, giving "1 1 2 4 2".
         b.Remove(3);
         b.Add(4);
         b.PublishNested();
       },
       "1 1 2 4 2", "1 2 4"},
      {"a removal inside a nested event holds for the outer one", 3, 1,
       [](Bus& b) {
         // Armed from inside listener 1's action, so it fires on 2's call in the nested event.
         // Neither the nested nor the outer event then reaches 3: "1 1 2 2".
         b.On(2, [](Bus& inner) { inner.Remove(3); });
         b.PublishNested();
       },
       "1 1 2 2", "1 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh bus for each case, so removals made by one case never carry into the next.
    Bus bus(c.listeners);
    bus.On(c.acting, c.action);
    EXPECT_EQ(bus.Publish(), c.first);
    EXPECT_EQ(bus.Publish(), c.second);
  }
}

TEST(EventBusTest, TheSameListenerTwice) {
  struct Case {
    const char* what;
    std::function<void(Bus&)> setup;
    const char* called;
    size_t count;
  };
  const Case cases[] = {
      // The host keys a listener by name and plugin handle: a second add replaces the first.
      {"same name and handle once", [](Bus& b) { b.Add(1), b.Add(1); }, "1", 1},
      {"two handles, both called in order", [](Bus& b) { b.Add(2), b.Add(1); }, "2 1", 2},
      {"one handle under its name and a matching pattern",
       [](Bus& b) { b.Add(1), b.Add(1, "OnJsonApiEvent_zek-settings_*"); }, "1 1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No listeners at first, so setup alone decides who is registered.
    Bus bus(0);
    c.setup(bus);
    EXPECT_EQ(bus.Publish(), c.called);
    // Only listeners under exactly kName are counted. The pattern listener in the third case is
    // called but not counted, so the count is 1 for two calls.
    EXPECT_EQ(bus.bus().ListenerCount(kName), c.count);
  }
}

TEST(EventBusTest, CountsAndNamesLeaveOutListenersRemovedMidEvent) {
  Bus bus(2);
  // A listener under another name, so ListenedNames still has something to report after every
  // kName listener is gone.
  bus.Add(3, "Other");
  // 99 stays visible if the action never ran.
  size_t count_inside = 99;
  std::vector<std::string> names_inside;
  bus.On(1, [&](Bus& b) {
    b.Remove(1);
    b.Remove(2);
    // Read while the event is still being delivered; listeners removed moments ago must already be
    // left out.
    count_inside = b.bus().ListenerCount(kName);
    names_inside = b.bus().ListenedNames();
  });
  EXPECT_EQ(bus.Publish(), "1");
  EXPECT_EQ(count_inside, 0u);
  EXPECT_EQ(names_inside, std::vector<std::string>{"Other"});
  EXPECT_EQ(bus.bus().ListenedNames(), std::vector<std::string>{"Other"});
  // Listener 1 was removed during the event, so a second removal reports false.
  EXPECT_FALSE(bus.bus().RemoveListener(kName, 1));
  bus.Add(1);
  // Adding 1 back after the mid-event removal works; 2 stays removed, so only "1" is called.
  EXPECT_EQ(bus.Publish(), "1");
}

}  // namespace
}  // namespace Varn::Host
