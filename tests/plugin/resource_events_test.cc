/*
 * Tests the handler that `OptionalTypedResourceHandler<bool>` builds. The handler takes a raw
 * resource event, converts its data to `std::optional<bool>`, and calls the given callback at most
 * once. Each case pairs an event type and a data kind with whether the callback runs and, if it
 * does, the value it sees.
 */
#include "plugin/resource_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Varn {
namespace {

using Client::PluginResourceEvent;
using Client::PluginResourceEventType;
using Client::TypedResourceEvent;

// A property that holds `value`, used as an event's data.
BindingProperty Bool(bool value) {
  BindingProperty property;
  property.SetBool(value);
  return property;
}

// A property holding text, which is a kind that cannot become a bool.
BindingProperty Text(std::string_view text) {
  BindingProperty property;
  property.SetString(text);
  return property;
}

// A deletion must reach the handler even when it carries nothing convertible, and only a
// deletion: any other event without a value is dropped, as the plain typed handler drops it.
TEST(OptionalTypedResourceHandlerTest, OnlyADeleteArrivesWithoutAValue) {
  // `delivered` says whether the callback must run. `value` is what it must receive when it does.
  struct Case {
    std::string name;
    PluginResourceEventType type;
    BindingProperty data;
    bool delivered;
    std::optional<bool> value;
  };
  const Case cases[] = {
      {"Create with a bool", PluginResourceEventType::Create, Bool(true), true, true},
      {"Update with a bool", PluginResourceEventType::Update, Bool(false), true, false},
      {"Delete with a bool keeps it", PluginResourceEventType::Delete, Bool(true), true, true},
      {"Delete with nothing", PluginResourceEventType::Delete, BindingProperty(), true,
       std::nullopt},
      {"Delete with another kind", PluginResourceEventType::Delete, Text("gone"), true,
       std::nullopt},
      {"Create with nothing is dropped", PluginResourceEventType::Create, BindingProperty(), false,
       std::nullopt},
      {"Update with another kind is dropped", PluginResourceEventType::Update, Text("yes"), false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int calls = 0;
    // Written by the callback and checked only when the case expects delivery.
    TypedResourceEvent<std::optional<bool>> seen;
    ResourceHandler handler = OptionalTypedResourceHandler<bool>(
        [&](const TypedResourceEvent<std::optional<bool>>& event) {
          ++calls;
          seen = event;
        });
    // One event per case. Its URI and type must reach the callback unchanged.
    handler(PluginResourceEvent{"/svc/v1/ready", c.type, c.data});
    EXPECT_EQ(calls, c.delivered ? 1 : 0);
    if (!c.delivered) continue;
    EXPECT_EQ(seen.uri, "/svc/v1/ready");
    EXPECT_EQ(seen.eventType, c.type);
    // A delete whose data is text delivers `std::nullopt` rather than being dropped.
    EXPECT_EQ(seen.data, c.value);
  }
}

}  // namespace
}  // namespace Varn
