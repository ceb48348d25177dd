/*
 * Keeps resource-event handlers and moves events between them and the host. ResourceHandlerTable
 * stores handlers by exact path in a map and by wildcard pattern in an insertion-ordered vector,
 * each tagged with the event name derived from its text. Listen stores a handler, then Subscribe
 * counts subscriptions per event name and registers one host listener per name, whose closure in
 * the plugin's eventHandlers_ dispatches through the table under that name. The host calls back
 * into IncomingEvent, which decodes the payload and runs that name's closures. Publish builds a
 * three-member structure record per path, and CallHandler logs whatever a handler throws.
 */
#include "plugin/resource_events.h"

#include <exception>

#include "binding/heap.h"
#include "plugin/frame_log.h"
#include "plugin/plugin_base.h"
#include "plugin/resource_event_name.h"

namespace Varn {
namespace {

// Passed as the value's name to both FromBoundary and ResourceEventFromValue when an incoming
// payload is decoded.
constexpr std::string_view kResultName = "<result>";

// Handlers are plugin code: what they throw stops at the frame, never at the host.
void CallHandler(const ResourceHandler& handler, const Client::PluginResourceEvent& event) {
  try {
    handler(event);
  } catch (const std::exception& error) {
    // The catch-all branch below covers exceptions not derived from std::exception, which have no
    // text to log.
    FrameLog(kLogError, std::string("Resource event handler failed: ") + error.what());
  } catch (...) {
    FrameLog(kLogError, "Resource event handler failed");
  }
}

}  // namespace

void ResourceHandlerTable::Set(std::string_view text, ResourceHandler handler) {
  // The entry is built once for both branches; its eventName lets Dispatch skip handlers
  // registered under a different host listener name.
  Entry entry{std::make_shared<const ResourceHandler>(std::move(handler)), ResourceEventName(text)};
  if (text.find('*') == std::string_view::npos) {
    auto it = exact_.find(text);
    if (it != exact_.end()) {
      // Replacing drops the table's reference to the old handler, but a Dispatch already holding
      // its shared pointer keeps it alive until that call ends.
      it->second = std::move(entry);
    } else {
      exact_.emplace(std::string(text), std::move(entry));
    }
    return;
  }
  // Linear search, so a replaced pattern keeps its position in the calling order.
  for (auto& [pattern, existing] : wildcard_) {
    if (pattern == text) {
      existing = std::move(entry);
      return;
    }
  }
  wildcard_.emplace_back(std::string(text), std::move(entry));
}

void ResourceHandlerTable::Dispatch(const Client::PluginResourceEvent& event,
                                    std::string_view event_name) const {
  // Owns storage only when the uri lacks a leading "/": "a/b" is looked up as "/a/b", and path
  // then views this string.
  std::string prefixed;
  std::string_view path = event.uri;
  if (!path.starts_with('/')) {
    prefixed.reserve(path.size() + 1);
    prefixed += '/';
    prefixed += path;
    path = prefixed;
  }
  // Handlers are held by shared pointers taken before any runs: one that replaces itself or
  // another, or stops listening, does not pull the code out from under the call.
  Shared exact;
  // The exact handler runs only when its own name is the one this delivery came under; otherwise
  // one event delivered under two names would reach it twice.
  if (auto it = exact_.find(path); it != exact_.end() && it->second.eventName == event_name) {
    exact = it->second.handler;
  }
  // All matches are collected before any runs, so a handler that calls Set or Clear cannot
  // invalidate this loop over wildcard_.
  std::vector<Shared> matching;
  for (const auto& [pattern, entry] : wildcard_) {
    if (entry.eventName == event_name && MatchesWildcard(pattern, path)) {
      matching.push_back(entry.handler);
    }
  }
  // The exact handler runs first, then the wildcard handlers in insertion order.
  if (exact != nullptr) CallHandler(*exact, event);
  for (const Shared& handler : matching) CallHandler(*handler, event);
}

void ResourceHandlerTable::Clear() {
  exact_.clear();
  wildcard_.clear();
}

void ResourceEvents::Listen(PluginBase& plugin, std::string_view text, ResourceHandler handler) {
  // Copied rather than moved, because the handler is still called below with the initial value.
  plugin.resourceHandlers_.Set(text, handler);
  plugin.Subscribe(text);
  // A pattern names no single resource to read, so it gets no initial event.
  if (text.find('*') != std::string_view::npos) return;
  CallResult current = plugin.CallFunction(PLUGIN_METHOD_GET, text);
  // A failed read only skips the initial event; the handler and its subscription stay.
  if (current.error) return;
  Client::PluginResourceEvent event;
  event.uri = std::string(text);
  event.eventType = Client::PluginResourceEventType::Create;
  event.data = std::move(current.value);
  // Called directly rather than through the table, so only this handler hears the initial Create,
  // even when others listen to the same path.
  CallHandler(handler, event);
}

void ResourceEvents::Subscribe(PluginBase& plugin, std::string_view path) {
  // Counts are keyed by the derived event name, so every text that derives the same name shares
  // one host listener.
  std::string name = ResourceEventName(path);
  auto it = plugin.subscriptionCounts_.find(name);
  if (it == plugin.subscriptionCounts_.end()) {
    it = plugin.subscriptionCounts_.emplace(name, 0).first;
  }
  // Only the change from 0 to 1 reaches the host; a second Listen under the same name raises the
  // count to 2 and returns here.
  if (++it->second != 1) return;
  // Given to the host as the listener's context; IncomingEvent casts it back to PluginBase.
  PluginBase* self = &plugin;
  if (plugin.AddEventListener(name.c_str(), plugin.Handle(), &ResourceEvents::IncomingEvent, self,
                              PLUGIN_LISTENER_RESOURCE) != PLUGIN_HOST_OK) {
    // Not counted: the next subscription to the name must ask the host again.
    plugin.subscriptionCounts_.erase(it);
    return;
  }
  // The closure holds the name by value, so Dispatch filters to handlers whose text derives this
  // name.
  plugin.eventHandlers_[name].push_back([self, name](const Client::PluginResourceEvent& event) {
    self->resourceHandlers_.Dispatch(event, name);
  });
}

void ResourceEvents::Unsubscribe(PluginBase& plugin, std::string_view path) {
  std::string name = ResourceEventName(path);
  auto it = plugin.subscriptionCounts_.find(name);
  // A missing or zero count returns early, so an extra Unsubscribe never wraps the count below
  // zero.
  if (it == plugin.subscriptionCounts_.end() || it->second == 0) return;
  if (--it->second != 0) return;
  plugin.subscriptionCounts_.erase(it);
  plugin.RemoveEventListener(name.c_str(), plugin.Handle());
  // Only the name's closures go; the handlers stored in resourceHandlers_ are not removed here.
  plugin.eventHandlers_.erase(name);
}

void ResourceEvents::Publish(PluginBase& plugin, Client::PluginResourceEventType type,
                             std::string_view path, const BindingResult& value) {
  // A failed result publishes nothing and logs nothing.
  if (!value.IsOk()) return;
  Publish(plugin, type, path, value.value);
}

void ResourceEvents::Publish(PluginBase& plugin, Client::PluginResourceEventType type,
                             std::string_view path, const BindingProperty& value) {
  // Wraps the parameter itself as a one-element span, valid for the duration of this call.
  Publish(plugin, type, std::span<const std::string_view>(&path, 1), value);
}

void ResourceEvents::Publish(PluginBase& plugin, Client::PluginResourceEventType type,
                             std::span<const std::string_view> paths,
                             const BindingProperty& value) {
  try {
    // Looked up once and shared by every path's record.
    std::string_view type_name = Client::PluginResourceEventTypeName(type);
    // The event record {data, eventType, uri} is laid out here, members in key order. Every
    // text, the data's included, is lent for the duration of the calls: the host takes what it
    // keeps before PublishEvent returns.
    const BindingBoundaryLoan data(value, nullptr);
    PluginStructEntry members[3] = {};
    members[0].key = "data";
    members[0].value = data.Cell();
    members[1].key = "eventType";
    members[1].value.kind = PLUGIN_CELL_STRING_REF;
    members[1].value.payload.string.text = type_name.data();
    members[1].value.payload.string.length = type_name.size();
    members[2].key = "uri";
    members[2].value.kind = PLUGIN_CELL_STRING_REF;
    PluginEvent record{};
    record.payload.kind = PLUGIN_CELL_STRUCTURE;
    record.payload.payload.structure.entries = members;
    record.payload.payload.structure.count = 3;
    // Each path reuses the same members; only the uri text and the record name change between
    // publishes.
    for (std::string_view path : paths) {
      const std::string name = ResourceEventName(path);
      // Copied so the uri handed to the host is NUL-terminated, which a string_view does not
      // promise.
      const std::string uri(path);
      members[2].value.payload.string.text = uri.c_str();
      members[2].value.payload.string.length = uri.size();
      record.name = name.c_str();
      plugin.PublishEvent(&record);
      // When the path's own name already is kJsonApiEvent the second publish is skipped, so
      // listeners under that name hear the event once.
      if (name != kJsonApiEvent) {
        record.name = kJsonApiEvent.data();
        plugin.PublishEvent(&record);
      }
    }
  } catch (const std::exception& error) {
    // A throw stops the remaining paths; records for earlier paths were already published.
    FrameLog(kLogError, std::string("Resource event not published: ") + error.what());
  }
}

void ResourceEvents::IncomingEvent(const PluginEvent* event) {
  // These checks come before the context is cast, so a malformed delivery is simply ignored.
  if (event == nullptr || event->name == nullptr || event->context == nullptr) return;
  auto* plugin = static_cast<PluginBase*>(event->context);
  try {
    auto it = plugin->eventHandlers_.find(std::string_view(event->name));
    // A name without closures is dropped before any decoding work is done.
    if (it == plugin->eventHandlers_.end() || it->second.empty()) return;
    BindingProperty value;
    PluginBoundaryResult decoded{};
    if (!BindingProperty::FromBoundary(decoded, value, event->payload, kResultName)) {
      // The decoding error text is heap memory owned here; it is freed, not logged.
      HeapFree(decoded.errorText);
      return;
    }
    Client::PluginResourceEvent resource;
    BindingResult converted;
    ResourceEventFromValue(converted, value, kResultName, resource);
    if (!converted.IsOk()) return;
    // Copied: a handler may subscribe or unsubscribe, which changes the list.
    if (it->second.size() == 1) {
      // With exactly one handler only that one is copied, avoiding the vector copy below.
      ResourceHandler handler = it->second.front();
      CallHandler(handler, resource);
      return;
    }
    std::vector<ResourceHandler> handlers = it->second;
    for (const ResourceHandler& handler : handlers) CallHandler(handler, resource);
  } catch (...) {
    // Nothing may cross back into the host.
  }
}

}  // namespace Varn
