// EventBus: the host's side of events. Plugins add listeners by event name; a published event
// goes to every listener of its name, in the order they were added, and then to every in-process
// observer (tests, the HTTP front), which see all events whatever their name. A listener name
// holding "*" listens to every event name it matches as a wildcard pattern, and receives them under
// its own name. Used on the host thread only; a listener may publish, add or remove listeners
// while it is called.
#ifndef ZEK_HOST_RUNTIME_EVENT_BUS_H_
#define ZEK_HOST_RUNTIME_EVENT_BUS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zek/plugin_abi.h"

namespace Varn::Host {

// Sees every published event; the record and its payload are valid for the call.
using EventObserver = std::function<void(const PluginEvent& event)>;

class EventBus {
 public:
  // A second listener of the same name and handle replaces the first.
  void AddListener(std::string_view name, uint32_t handle, PluginEventCallback callback,
                   void* context, uint32_t kind);
  // False when there was no such listener.
  bool RemoveListener(std::string_view name, uint32_t handle);
  // Removes every listener of a plugin, as when it stops.
  void RemoveAll(uint32_t handle);
  // Delivers `event` to the listeners of its name, each with its own context, then to the
  // observers. A listener removed during the delivery is not called afterwards. Returns the
  // number of listeners called.
  size_t Publish(const PluginEvent& event);

  uint64_t Observe(EventObserver observer);
  void StopObserving(uint64_t id);

  size_t ListenerCount(std::string_view name) const;
  // The names that have listeners, in name order.
  std::vector<std::string> ListenedNames() const;

 private:
  // A removed listener stays in its list as a tombstone (no callback) while any delivery runs,
  // so that a delivery walks the list by index and decides in O(1) whether to call an entry: a
  // tombstone was removed, and an id at or above the one the delivery started at was added (or
  // replaced) after the event went out. Tombstones are swept when the last delivery returns.
  struct Listener {
    uint64_t id;
    uint32_t handle;
    PluginEventCallback callback;  // null for a tombstone
    void* context;
    uint32_t kind;
  };
  struct ListenerList {
    std::vector<Listener> entries;
    size_t live = 0;
  };
  // Calls the listeners registered under `list_name` with `event` renamed to it.
  size_t Deliver(std::string_view list_name, const char* delivered_name, const PluginEvent& event);
  // Removes the entries of `list` that `remove` selects; tombstones them during a delivery.
  template <typename Remove>
  size_t RemoveFrom(ListenerList& list, Remove remove);
  // Drops tombstones and lists left empty, once no delivery runs.
  void Sweep();
  void CountPatterns();

  std::map<std::string, ListenerList, std::less<>> listeners_;
  int delivering_ = 0;       // depth of nested deliveries
  bool tombstones_ = false;  // some list holds a tombstone or is empty
  std::vector<std::pair<uint64_t, std::shared_ptr<const EventObserver>>> observers_;
  uint64_t nextId_ = 1;
  size_t patterns_ = 0;  // listened names that hold "*"
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_RUNTIME_EVENT_BUS_H_
