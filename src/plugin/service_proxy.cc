/*
 * Matches service proxy replies that arrive as host events to the callbacks waiting for them.
 * Listen registers IncomingEvent for each name in kEvents, with the plugin as context.
 * IncomingEvent decodes the payload into a reply. An async event goes to the push handler under
 * "service.method". Any other event is stored under its uuid or method key, and a pending callback
 * whose key has a stored reply is fired. Every table access holds one mutex, and callbacks run
 * while it is held.
 */
#include "plugin/service_proxy.h"

#include <exception>

#include "binding/heap.h"
#include "plugin/plugin_base.h"
#include "runtime/logger.h"

namespace Varn {
namespace {

constexpr std::string_view kResultName = "<result>";
constexpr uint32_t kDebugCategory = 1;

}  // namespace

void ServiceProxyTables::AddPendingRequest(std::string key, ServiceProxyHandler callback) {
  std::lock_guard lock(mutex_);
  // Replaces any callback already pending under the same key.
  pending_[std::move(key)] = std::move(callback);
}

void ServiceProxyTables::AddPushHandler(std::string key, ServiceProxyHandler handler) {
  std::lock_guard lock(mutex_);
  push_[std::move(key)] = std::move(handler);
}

std::optional<std::string> ServiceProxyTables::Receive(const std::string& key, const Reply& reply) {
  std::lock_guard lock(mutex_);
  // The reply is stored first, replacing an earlier one for the key. The loop then scans all
  // stored replies, not only this key's, and fulfils just the first that has a pending callback.
  // The rest stay stored until a later Receive.
  received_[key] = reply;
  for (auto it = received_.begin(); it != received_.end(); ++it) {
    auto pending = pending_.find(it->first);
    if (pending == pending_.end()) continue;
    // Copied now because erasing `it` invalidates its key.
    std::string fulfilled = it->first;
    ServiceProxyHandler callback = std::move(pending->second);
    Reply kept = std::move(it->second);
    pending_.erase(pending);
    received_.erase(it);
    if (callback) callback(kept);
    return fulfilled;
  }
  return std::nullopt;
}

bool ServiceProxyTables::Push(const std::string& key, const Reply& reply) {
  std::lock_guard lock(mutex_);
  auto it = push_.find(key);
  if (it == push_.end()) return false;
  // A key registered with a null handler still counts as handled, so the caller logs no error.
  if (it->second) it->second(reply);
  return true;
}

std::optional<ServiceProxyTables::Reply> ServiceProxyTables::Received(
    const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = received_.find(key);
  if (it == received_.end()) return std::nullopt;
  return it->second;
}

size_t ServiceProxyTables::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_.size();
}

void ServiceProxyTables::Clear() {
  std::lock_guard lock(mutex_);
  received_.clear();
  pending_.clear();
  push_.clear();
}

std::string ServiceProxy::MethodKey(const Client::AppModule::PluginServiceProxyResponse& reply) {
  // For example, service "Store" and method "Get" give the key "Store.Get".
  return reply.serviceName + "." + reply.methodName;
}

void ServiceProxy::Listen(PluginBase& plugin) {
  for (std::string_view name : kEvents) {
    plugin.AddEventListener(name.data(), plugin.Handle(), &ServiceProxy::IncomingEvent, &plugin,
                            PLUGIN_LISTENER_SERVICE_PROXY);
  }
  plugin.serviceProxyListening_ = true;
}

void ServiceProxy::StopListening(PluginBase& plugin) {
  // Stopping twice, or before Listen, does nothing.
  if (!plugin.serviceProxyListening_) return;
  plugin.serviceProxyListening_ = false;
  for (std::string_view name : kEvents) plugin.RemoveEventListener(name.data(), plugin.Handle());
}

void ServiceProxy::IncomingEvent(const PluginEvent* event) {
  if (event == nullptr || event->name == nullptr || event->context == nullptr) return;
  auto* plugin = static_cast<PluginBase*>(event->context);
  try {
    std::string_view name = event->name;
    if (name != kUuidEvent && name != kMethodEvent && name != kAsyncEvent) return;
    BindingProperty value;
    PluginBoundaryResult decoded{};
    if (!BindingProperty::FromBoundary(decoded, value, event->payload, kResultName)) {
      // A failed decode may leave error text on the heap, which is freed here.
      HeapFree(decoded.errorText);
      return;
    }
    Client::AppModule::PluginServiceProxyResponse reply;
    BindingResult converted;
    ServiceProxyResponseFromValue(converted, value, kResultName, reply);
    if (!converted.IsOk()) return;

    if (name == kAsyncEvent) {
      std::string key = MethodKey(reply);
      if (!plugin->serviceProxy_.Push(key, reply)) {
        Log(PLUGIN_LOG_ERROR, kDebugCategory, 0,
            "%s: Could not find registered handler for async service proxy event %s",
            plugin->ShortName().c_str(), key.c_str());
      }
      return;
    }
    // Uuid events match the request by the reply's uuid; method events match by service and
    // method.
    std::string key = name == kUuidEvent ? reply.uuid : MethodKey(reply);
    std::optional<std::string> fulfilled = plugin->serviceProxy_.Receive(key, reply);
    if (fulfilled.has_value()) {
      Log(PLUGIN_LOG_ALWAYS, kDebugCategory, 0, "%s: Fulfilled service proxy request: %s",
          plugin->ShortName().c_str(), fulfilled->c_str());
    }
  } catch (...) {
    // Nothing may cross back into the host.
  }
}

}  // namespace Varn
