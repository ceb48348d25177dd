/*
 * Keeps plugin event listeners in a map from listened name to a list of entries. A published event
 * goes first to the list of its exact name, then to each wildcard-named list that matches it, then
 * to the observers. During a delivery, removal leaves tombstones, and each entry's id is checked
 * against the id counter taken when the delivery began, so nested publishes, adds and removes
 * never disturb a walk in progress. Sweep erases tombstones once the outermost delivery returns.
 */
#include "host/runtime/event_bus.h"

#include <algorithm>

#include "host/runtime/event_name.h"

namespace Varn::Host {

void EventBus::AddListener(std::string_view name, uint32_t handle, PluginEventCallback callback,
                           void* context, uint32_t kind) {
  // A null callback is ignored, because a null callback is what marks a tombstone.
  if (callback == nullptr) return;
  auto it = listeners_.find(name);
  if (it == listeners_.end()) it = listeners_.emplace(std::string(name), ListenerList{}).first;
  ListenerList& list = it->second;
  // Replacing keeps the entry's place in the list but gives it a fresh id, so a delivery already
  // under way skips the new callback.
  for (Listener& listener : list.entries) {
    if (listener.callback != nullptr && listener.handle == handle) {
      listener = Listener{nextId_++, handle, callback, context, kind};
      return;
    }
  }
  list.entries.push_back(Listener{nextId_++, handle, callback, context, kind});
  // Only a list gaining its first live listener can change which wildcard names are live, so
  // patterns are recounted then rather than on every add.
  if (++list.live == 1) CountPatterns();
}

// During a delivery entries are only nulled, so the indices a running Deliver reads stay valid;
// otherwise they are erased at once. Either way `live` drops by the number removed.
template <typename Remove>
size_t EventBus::RemoveFrom(ListenerList& list, Remove remove) {
  size_t removed = 0;
  if (delivering_ > 0) {
    for (Listener& listener : list.entries) {
      if (listener.callback != nullptr && remove(listener)) {
        listener.callback = nullptr;
        ++removed;
      }
    }
    if (removed > 0) tombstones_ = true;
  } else {
    removed = std::erase_if(list.entries, remove);
  }
  list.live -= removed;
  return removed;
}

bool EventBus::RemoveListener(std::string_view name, uint32_t handle) {
  auto it = listeners_.find(name);
  if (it == listeners_.end()) return false;
  bool removed = RemoveFrom(it->second, [&](const Listener& listener) {
                   return listener.handle == handle;
                 }) > 0;
  // An emptied list is erased now only when no delivery holds its node; otherwise Sweep erases it
  // later. Patterns are recounted because this may have been the last live wildcard list.
  if (it->second.live == 0) {
    if (delivering_ == 0) listeners_.erase(it);
    CountPatterns();
  }
  return removed;
}

void EventBus::RemoveAll(uint32_t handle) {
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    RemoveFrom(it->second, [&](const Listener& listener) { return listener.handle == handle; });
    // Same rule as RemoveListener: a list emptied while a delivery runs stays until Sweep.
    it = it->second.live == 0 && delivering_ == 0 ? listeners_.erase(it) : std::next(it);
  }
  CountPatterns();
}

void EventBus::Sweep() {
  tombstones_ = false;
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    std::erase_if(it->second.entries,
                  [](const Listener& listener) { return listener.callback == nullptr; });
    // Lists with no live entry are erased too, including ones emptied during the delivery.
    it = it->second.live == 0 ? listeners_.erase(it) : std::next(it);
  }
}

void EventBus::CountPatterns() {
  patterns_ = 0;
  for (const auto& [name, list] : listeners_) {
    // Only live lists count, so Publish can skip the wildcard scan entirely when this is zero.
    if (list.live > 0 && name.find('*') != std::string::npos) ++patterns_;
  }
}

size_t EventBus::Deliver(std::string_view list_name, const char* delivered_name,
                         const PluginEvent& event) {
  auto it = listeners_.find(list_name);
  if (it == listeners_.end()) return 0;
  // The map node stays put until the sweep, which waits for the outermost delivery; the vector
  // may grow under a listener that adds one, so entries are read by index, never held.
  const std::vector<Listener>& entries = it->second.entries;
  const size_t count = entries.size();
  // Example: if nextId_ is 7 when the event goes out, a listener added or replaced by a callback
  // gets id 7 or more and is skipped, even when a replacement sits within the first `count`
  // entries.
  const uint64_t first_late_id = nextId_;
  ++delivering_;
  size_t delivered = 0;
  PluginEvent delivery = event;
  delivery.name = delivered_name;
  for (size_t i = 0; i < count; ++i) {
    const Listener& listener = entries[i];
    if (listener.callback == nullptr || listener.id >= first_late_id) continue;
    PluginEventCallback callback = listener.callback;
    delivery.context = listener.context;
    callback(&delivery);
    ++delivered;
  }
  // Only the outermost delivery sweeps, since inner ones are still indexing the lists.
  if (--delivering_ == 0 && tombstones_) Sweep();
  return delivered;
}

size_t EventBus::Publish(const PluginEvent& event) {
  // A null name is published as the empty name.
  const char* event_name = event.name != nullptr ? event.name : "";
  std::string_view name = event_name;
  size_t delivered = Deliver(name, event_name, event);
  if (patterns_ > 0) {
    // Matching names are copied before delivering, because a delivery can end in a Sweep that
    // erases map nodes. The exact name is skipped because it was already served above.
    std::vector<std::string> patterns;
    for (const auto& [listened, list] : listeners_) {
      if (listened.find('*') != std::string::npos && listened != name &&
          EventNameMatches(listened, name)) {
        patterns.push_back(listened);
      }
    }
    for (const std::string& pattern : patterns) {
      delivered += Deliver(pattern, pattern.c_str(), event);
    }
  }
  if (observers_.size() == 1) {
    // Held, so that an observer that stops observing does not destroy itself mid-call.
    std::shared_ptr<const EventObserver> observer = observers_.front().second;
    (*observer)(event);
  } else if (!observers_.empty()) {
    // Copied so that observers added or removed during the calls do not change this loop; the
    // shared pointers keep each one alive.
    auto observers = observers_;
    for (const auto& [id, observer] : observers) (*observer)(event);
  }
  // Counts listener calls only; observer calls are not included.
  return delivered;
}

uint64_t EventBus::Observe(EventObserver observer) {
  uint64_t id = nextId_++;
  observers_.emplace_back(id, std::make_shared<const EventObserver>(std::move(observer)));
  return id;
}

void EventBus::StopObserving(uint64_t id) {
  std::erase_if(observers_, [&](const auto& entry) { return entry.first == id; });
}

size_t EventBus::ListenerCount(std::string_view name) const {
  auto it = listeners_.find(name);
  return it == listeners_.end() ? 0 : it->second.live;
}

std::vector<std::string> EventBus::ListenedNames() const {
  std::vector<std::string> names;
  for (const auto& [name, list] : listeners_) {
    // Lists left empty that are awaiting a sweep are skipped.
    if (list.live > 0) names.push_back(name);
  }
  return names;
}

}  // namespace Varn::Host
