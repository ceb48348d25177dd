/*
 * Implements the host side of the plugin boundary. Plugins are loaded through their entry
 * function, their load record is checked, and they are kept by handle. The host table's static
 * operations, and every public method, hand their work to the one host thread through
 * `thread_->Run`, so plugins, the event bus and the scheduler are touched only there. A request
 * goes to the first started plugin with a matching function, else to the longest-prefix service,
 * else gets a 404. Host-filled responses carry ReleaseHostResponse to free what they hold. Log
 * writes run on the caller's thread under `logMutex_`.
 */
#include "host/runtime/host_runtime.h"

#include <cstdlib>
#include <cstring>
#include <exception>

#include "binding/heap.h"

namespace Varn::Host {
namespace {

constexpr uint32_t kNotFound = 404;
constexpr uint32_t kInternalError = 500;
constexpr std::string_view kInvalidFunction = "Invalid function";
constexpr char kNoReplyText[] = "";

// Responses the host fills itself; released by the host's own heap.
void ReleaseHostResponse(PluginResponse* response) {
  // Frees each part FillHostResponse may have set, then resets the record; this also clears
  // `release`, so a caller that checks it will not release twice.
  if (response == nullptr) return;
  BindingProperty::ReleaseBoundary(response->result.value);
  HeapFree(response->result.errorText);
  StreamedBodyReader::Detach(*response);
  *response = PluginResponse{};
}

// Exactly one branch fills the result: an error text takes precedence over a stream, and a stream
// over a value. For example, the not-found answer sets status 404, failed 1 and a heap copy of
// "Invalid function".
void FillHostResponse(PluginResponse* response, const ServiceAnswer& answer) {
  *response = PluginResponse{};
  response->replyText = kNoReplyText;
  response->release = &ReleaseHostResponse;
  response->status = answer.status;
  if (!answer.error.empty()) {
    response->result.errorText = HeapDuplicateString(answer.error.data(), answer.error.size());
    response->result.failed = 1;
  } else if (answer.stream.has_value()) {
    StreamedBodyReader::Attach(std::make_unique<StreamedBodyReader>(*answer.stream), *response);
  } else {
    BindingProperty::ToBoundary(answer.value, nullptr, response->result.value);
  }
}

}  // namespace

// Delegates so that both constructors share one initialisation path.
HostRuntime::HostRuntime() : HostRuntime(std::make_shared<SteadyHostClock>()) {}

// The operations are listed in the positional order of PluginHostApi's fields. `this` is stored
// beside them so Of can find the runtime. `clock_` is declared before `scheduler_`, so it already
// exists when the scheduler binds to it.
HostRuntime::HostRuntime(std::shared_ptr<HostClock> clock)
    : table_{{&OpSendRequest, &OpReserved, &OpPublishEvent, &OpAddEventListener,
              &OpRemoveEventListener, &OpScheduleCallback, &OpYieldToHost, &OpEnterWait,
              &OpLeaveWait, &OpWriteLog},
             this},
      clock_(clock != nullptr ? std::move(clock) : std::make_shared<SteadyHostClock>()),
      scheduler_(*clock_),
      thread_(std::make_unique<HostThread>()) {}

HostRuntime::~HostRuntime() {
  // Plugins are stopped, and pending callbacks dropped, on the host thread, as every call into a
  // plugin must be.
  thread_->Run([this] {
    for (auto& [handle, plugin] : plugins_) StopOnHostThread(*plugin);
    // What is still scheduled belongs to plugins that are gone.
    scheduler_.Clear();
  });
  thread_.reset();
  // Plugin records, and the libraries they own, are released only after the host thread object is
  // gone.
  plugins_.clear();
}

HostRuntime& HostRuntime::Of(const PluginHostApi* api) {
  // Valid only for pointers handed out as `&table_.api`; it relies on `api` being Table's first
  // member.
  return *reinterpret_cast<const Table*>(api)->runtime;
}

HostRuntime::LoadOutcome HostRuntime::LoadLibrary(const std::string& path,
                                                  const std::string& entry_symbol,
                                                  const CoreVersion& core) {
  std::string error;
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Open(path, error);
  if (library == nullptr) return Status::Internal(error);
  // Fails when the library cannot be opened or lacks the entry symbol.
  auto entry = reinterpret_cast<PluginLoadFunction>(library->Symbol(entry_symbol));
  if (entry == nullptr) return Status::Internal("no entry " + entry_symbol + " in " + path);
  return Register(std::move(library), entry, core);
}

HostRuntime::LoadOutcome HostRuntime::LoadEntry(PluginLoadFunction entry, const CoreVersion& core) {
  if (entry == nullptr) return Status::Internal("no entry");
  // No library is kept for an entry already linked into the process.
  return Register(nullptr, entry, core);
}

HostRuntime::LoadOutcome HostRuntime::Register(std::unique_ptr<PluginLibrary> library,
                                               PluginLoadFunction entry, const CoreVersion& core) {
  // Preset, so that if the task never runs the caller still gets an error.
  LoadOutcome outcome = Status::Internal("the host thread did not run the load");
  thread_->Run([&] {
    auto plugin = std::make_unique<Plugin>();
    plugin->load.major = core.major;
    plugin->load.minor = core.minor;
    plugin->load.patch = core.patch;
    // The entry writes its callbacks, context, names and description back into the load record.
    entry(&plugin->load);
    const PluginLoadRecord& load = plugin->load;
    const PluginCallbacks* callbacks = load.callbacks;
    bool complete = callbacks != nullptr && callbacks->start != nullptr &&
                    callbacks->stop != nullptr && callbacks->memoryStats != nullptr &&
                    load.shortName != nullptr && load.description != nullptr;
    if (!complete) {
      // The plugin refused the core, or failed to register: it handed out nothing to call.
      outcome = Status::Internal("the plugin refused to register");
      return;
    }
    if (load.major != core.major) {
      // The plugin did create its context, so it is stopped before being refused. For example,
      // core major 2 with a record that comes back saying 1 yields "speaks plugin API 1".
      callbacks->stop(load.context);
      outcome = Status::Internal("the plugin speaks plugin API " + std::to_string(load.major));
      return;
    }
    // Handles start at 1 and only increase, so a stopped plugin's handle is never reused. On any
    // failure the library is not kept and is released when Register returns.
    plugin->handle = nextHandle_++;
    plugin->hostRecord = {&table_.api, plugin->handle};
    plugin->library = std::move(library);
    plugin->shortName = load.shortName;
    plugin->alive = true;
    const ApiDescription* description = load.description;
    for (size_t i = 0; i < description->functionCount; ++i) {
      const char* path = description->functions[i].path;
      // One template per description entry, at the same index; PluginFunctionFor relies on that
      // alignment. A null path becomes an empty template.
      plugin->patterns.emplace_back(path != nullptr ? path : "");
    }
    outcome = plugin->handle;
    plugins_.emplace(plugin->handle, std::move(plugin));
  });
  return outcome;
}

HostRuntime::Plugin* HostRuntime::Find(uint32_t handle) {
  auto it = plugins_.find(handle);
  // Stopped plugins stay in the map, so queries about them return null, false, empty or nullopt.
  if (it == plugins_.end() || !it->second->alive) return nullptr;
  return it->second.get();
}

bool HostRuntime::Start(uint32_t handle) {
  bool started = false;
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    // A plugin already started is not started again, and the call reports false.
    if (plugin == nullptr || plugin->started) return;
    started = plugin->load.callbacks->start(plugin->load.context, &plugin->hostRecord) != 0;
    plugin->started = started;
  });
  return started;
}

void HostRuntime::StopOnHostThread(Plugin& plugin) {
  // The alive check makes a second stop a no-op. The flags are cleared before the stop callback,
  // which destroys the plugin.
  if (!plugin.alive) return;
  plugin.alive = false;
  plugin.started = false;
  plugin.load.callbacks->stop(plugin.load.context);
  // A plugin that left listeners behind is never called through them again.
  events_.RemoveAll(plugin.handle);
}

void HostRuntime::Stop(uint32_t handle) {
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    if (plugin != nullptr) StopOnHostThread(*plugin);
  });
}

bool HostRuntime::IsStarted(uint32_t handle) {
  bool started = false;
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    started = plugin != nullptr && plugin->started;
  });
  return started;
}

std::optional<PluginMemoryStats> HostRuntime::MemoryStats(uint32_t handle) {
  std::optional<PluginMemoryStats> stats;
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    if (plugin == nullptr) return;
    PluginMemoryStats read{};
    plugin->load.callbacks->memoryStats(plugin->load.context, &read);
    stats = read;
  });
  return stats;
}

const ApiDescription* HostRuntime::Description(uint32_t handle) {
  const ApiDescription* description = nullptr;
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    if (plugin != nullptr) description = plugin->load.description;
  });
  return description;
}

std::string HostRuntime::ShortName(uint32_t handle) {
  std::string name;
  thread_->Run([&] {
    Plugin* plugin = Find(handle);
    if (plugin != nullptr) name = plugin->shortName;
  });
  return name;
}

void HostRuntime::AddService(uint32_t method, std::string path_prefix, ServiceHandler handler) {
  thread_->Run([&] {
    // Services are appended; ServiceFor, not insertion order, decides which one answers.
    services_.push_back(Service{method, std::move(path_prefix), std::move(handler)});
  });
}

void HostRuntime::SendRequest(PluginResponse* response, const PluginRequest* request) {
  thread_->Run([&] { Route(response, request); });
}

void HostRuntime::Route(PluginResponse* response, const PluginRequest* request) {
  if (response == nullptr) return;
  ServiceAnswer not_found{kNotFound, {}, std::string(kInvalidFunction)};
  // A null response is left untouched; a null request gets the same 404 as an unmatched path.
  if (request == nullptr) return FillHostResponse(response, not_found);
  RequestTarget target = RequestTarget::Of(*request);
  if (const PluginFunctionDescription* function = PluginFunctionFor(target)) {
    function->entry(function->context, response, request);
    return;
  }
  const Service* service = ServiceFor(target);
  if (service == nullptr) return FillHostResponse(response, not_found);
  FillHostResponse(response, CallService(*service, target, *request));
}

// Only the plugin is chosen here: every entry of a plugin finds its own function for the request,
// so which of its matching functions is called leaves the choice among them to the plugin.
const PluginFunctionDescription* HostRuntime::PluginFunctionFor(const RequestTarget& target) {
  // Plugins are walked in handle order, so the earliest-loaded started plugin with a matching
  // function wins.
  for (auto& [handle, plugin] : plugins_) {
    if (!plugin->started) continue;
    const ApiDescription* description = plugin->load.description;
    for (size_t i = 0; i < description->functionCount; ++i) {
      const PluginFunctionDescription& function = description->functions[i];
      if (!target.AcceptedBy(function.method,
                             function.callName != nullptr ? function.callName : "")) {
        continue;
      }
      if (plugin->patterns[i].Matches(target.path)) return &function;
    }
  }
  return nullptr;
}

const HostRuntime::Service* HostRuntime::ServiceFor(const RequestTarget& target) const {
  const Service* best = nullptr;
  for (const Service& service : services_) {
    // A service method of 0 accepts any method.
    if (service.method != 0 && service.method != target.method) continue;
    if (!target.path.starts_with(service.prefix)) continue;
    // The strict comparison keeps the first-added service on ties. For example, with prefixes "/a"
    // and "/a/b", the path "/a/b/c" goes to "/a/b".
    if (best == nullptr || service.prefix.size() > best->prefix.size()) best = &service;
  }
  return best;
}

ServiceAnswer HostRuntime::CallService(const Service& service, const RequestTarget& target,
                                       const PluginRequest& request) {
  ServiceRequest call;
  call.method = target.method;
  call.path = target.path;
  call.query = target.query;
  call.raw = &request;
  // Each named argument becomes a field of `call.arguments`. The first one that fails to convert
  // ends the call with 400 and its error text, which is freed once it has been copied.
  for (size_t i = 0; i < request.argumentCount && request.arguments != nullptr; ++i) {
    const PluginNamedArgument& argument = request.arguments[i];
    std::string_view name = argument.name != nullptr ? argument.name : "";
    PluginBoundaryResult converted{};
    if (!BindingProperty::FromBoundary(converted, call.arguments.Field(name), argument.value,
                                       name)) {
      ServiceAnswer bad{400, {}, converted.errorText != nullptr ? converted.errorText : ""};
      HeapFree(converted.errorText);
      return bad;
    }
  }
  // Handler exceptions become 500 answers, so nothing thrown escapes onto the host thread.
  try {
    return service.handler(call);
  } catch (const std::exception& error) {
    return ServiceAnswer{kInternalError, {}, error.what()};
  } catch (...) {
    return ServiceAnswer{kInternalError, {}, "Unknown error"};
  }
}

void HostRuntime::Exchange(const PluginRequest& request,
                           const std::function<void(const PluginResponse&)>& read) {
  thread_->Run([&] {
    // The response lives on the host thread's stack, and `read` sees it before it is released.
    PluginResponse response{};
    Route(&response, &request);
    read(response);
    if (response.release != nullptr) response.release(&response);
  });
}

CallOutcome HostRuntime::Call(const PluginRequest& request) {
  CallOutcome outcome;
  thread_->Run([&] {
    PluginResponse response{};
    Route(&response, &request);
    outcome.status = response.status;
    outcome.failed = response.result.failed != 0;
    if (response.result.errorText != nullptr) outcome.error = response.result.errorText;
    outcome.encoding = response.encoding;
    if (response.replyText != nullptr) outcome.replyText = response.replyText;
    // A value is converted only for a successful response. If that conversion fails, the call is
    // reported as failed with the conversion's error.
    if (!outcome.failed) {
      PluginBoundaryResult converted{};
      if (!BindingProperty::FromBoundary(converted, outcome.value, response.result.value,
                                         "<result>")) {
        outcome.failed = true;
        outcome.error = converted.errorText != nullptr ? converted.errorText : "";
        HeapFree(converted.errorText);
      }
    }
    // Released only after every field has been copied out of the record.
    if (response.release != nullptr) response.release(&response);
  });
  return outcome;
}

CallOutcome HostRuntime::Call(uint32_t method, const std::string& path,
                              std::string_view content_type, std::string_view body) {
  // Copied so that the content type passed across the boundary is null-terminated, which a
  // string_view need not be.
  std::string type(content_type);
  PluginRequest request{};
  request.method = method;
  request.path = path.c_str();
  request.contentType = type.c_str();
  // The body is not copied; it only needs to outlive this synchronous call.
  request.body = reinterpret_cast<const uint8_t*>(body.data());
  request.bodyLength = body.size();
  return Call(request);
}

std::vector<LogLine> HostRuntime::LogLines() const {
  // Locked because OpWriteLog appends on the writing plugin's thread, not the host thread.
  std::lock_guard lock(logMutex_);
  return log_;
}

int32_t HostRuntime::OpSendRequest(const PluginHostApi* api, PluginResponse* response,
                                   const PluginRequest* request) {
  Of(api).SendRequest(response, request);
  // Always reports success; the outcome of the request travels in `response`.
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpReserved(const PluginHostApi*, uint32_t, uint32_t) {
  return PLUGIN_HOST_NOT_SUPPORTED;
}

int32_t HostRuntime::OpPublishEvent(const PluginHostApi* api, const PluginEvent* event) {
  // A null event is ignored, yet still reported as success.
  if (event == nullptr) return PLUGIN_HOST_OK;
  HostRuntime& self = Of(api);
  self.thread_->Run([&] { self.events_.Publish(*event); });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpAddEventListener(const PluginHostApi* api, const char* name, uint32_t handle,
                                        PluginEventCallback callback, void* context,
                                        uint32_t kind) {
  // A null name or callback is ignored. The listener is keyed by the handle the caller passes, not
  // by the record it called through.
  if (name == nullptr || callback == nullptr) return PLUGIN_HOST_OK;
  HostRuntime& self = Of(api);
  self.thread_->Run([&] { self.events_.AddListener(name, handle, callback, context, kind); });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpRemoveEventListener(const PluginHostApi* api, const char* name,
                                           uint32_t handle) {
  if (name == nullptr) return PLUGIN_HOST_OK;
  HostRuntime& self = Of(api);
  self.thread_->Run([&] { self.events_.RemoveListener(name, handle); });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpScheduleCallback(const PluginHostApi* api, const char* label,
                                        PluginScheduledCallback callback, void* context,
                                        double delay_seconds, uint32_t) {
  HostRuntime& self = Of(api);
  self.thread_->Run([&] {
    // A null label is scheduled as the empty label; the final argument is ignored.
    self.scheduler_.Schedule(label != nullptr ? label : "", callback, context, delay_seconds);
  });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpYieldToHost(const PluginHostApi* api) {
  HostRuntime& self = Of(api);
  self.thread_->Run([&] {
    // The yield is counted before the due callbacks run, including when none are due.
    ++self.yields_;
    self.scheduler_.RunDue();
  });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpEnterWait(const PluginHostApi* api, const char* label, uint32_t) {
  HostRuntime& self = Of(api);
  // Open waits form a stack: each leave pops the most recent label.
  self.thread_->Run([&] { self.waits_.emplace_back(label != nullptr ? label : ""); });
  return PLUGIN_HOST_OK;
}

int32_t HostRuntime::OpLeaveWait(const PluginHostApi* api) {
  HostRuntime& self = Of(api);
  self.thread_->Run([&] {
    // A leave with no open wait is ignored.
    if (!self.waits_.empty()) self.waits_.pop_back();
  });
  return PLUGIN_HOST_OK;
}

void HostRuntime::PublishEvent(const std::string& name, const BindingProperty& payload) {
  thread_->Run([&] {
    PluginEvent event{};
    event.name = name.c_str();
    // The payload is converted for the boundary, published synchronously, and released only after
    // every listener and observer has returned.
    BindingProperty::ToBoundary(payload, nullptr, event.payload);
    events_.Publish(event);
    BindingProperty::ReleaseBoundary(event.payload);
  });
}

void HostRuntime::PostEvent(std::string name, BindingProperty payload) {
  // The name and payload are moved into a shared pair so the posted task owns them until it runs;
  // Post does not wait for that.
  auto shared = std::make_shared<std::pair<std::string, BindingProperty>>(std::move(name),
                                                                          std::move(payload));
  thread_->Post([this, shared] {
    PluginEvent event{};
    event.name = shared->first.c_str();
    BindingProperty::ToBoundary(shared->second, nullptr, event.payload);
    events_.Publish(event);
    BindingProperty::ReleaseBoundary(event.payload);
  });
}

uint64_t HostRuntime::ObserveEvents(EventObserver observer) {
  uint64_t id = 0;
  thread_->Run([&] { id = events_.Observe(std::move(observer)); });
  return id;
}

void HostRuntime::StopObservingEvents(uint64_t id) {
  thread_->Run([&] { events_.StopObserving(id); });
}

BindingProperty HostRuntime::DecodePayload(const PluginEvent& event) {
  BindingProperty value;
  PluginBoundaryResult decoded{};
  // A payload that fails to decode yields an empty value, and its error text is freed.
  if (!BindingProperty::FromBoundary(decoded, value, event.payload, "<result>")) {
    HeapFree(decoded.errorText);
    return BindingProperty();
  }
  return value;
}

size_t HostRuntime::ListenerCount(const std::string& name) {
  size_t count = 0;
  thread_->Run([&] { count = events_.ListenerCount(name); });
  return count;
}

std::vector<std::string> HostRuntime::ListenedNames() {
  std::vector<std::string> names;
  thread_->Run([&] { names = events_.ListenedNames(); });
  return names;
}

size_t HostRuntime::RunDueCallbacks() {
  size_t ran = 0;
  thread_->Run([&] { ran = scheduler_.RunDue(); });
  return ran;
}

std::optional<int64_t> HostRuntime::NextDue() {
  std::optional<int64_t> due;
  thread_->Run([&] { due = scheduler_.NextDue(); });
  return due;
}

size_t HostRuntime::PendingCallbacks() {
  size_t pending = 0;
  thread_->Run([&] { pending = scheduler_.Pending(); });
  return pending;
}

std::vector<std::string> HostRuntime::PendingCallbackLabels() {
  std::vector<std::string> labels;
  thread_->Run([&] { labels = scheduler_.PendingLabels(); });
  return labels;
}

size_t HostRuntime::YieldCount() {
  size_t yields = 0;
  thread_->Run([&] { yields = yields_; });
  return yields;
}

size_t HostRuntime::OpenWaits() {
  size_t open = 0;
  thread_->Run([&] { open = waits_.size(); });
  return open;
}

int32_t HostRuntime::OpWriteLog(const PluginHostApi* api, int32_t level, const char* line) {
  HostRuntime& self = Of(api);
  // Runs on the writer's thread. The lock serialises sink calls and appends, and with a sink set
  // the line is not kept.
  std::lock_guard lock(self.logMutex_);
  LogLine entry{level, line != nullptr ? line : ""};
  if (self.logSink_) {
    self.logSink_(entry);
  } else {
    self.log_.push_back(std::move(entry));
  }
  return PLUGIN_HOST_OK;
}

void HostRuntime::SetLogSink(std::function<void(const LogLine&)> sink) {
  std::lock_guard lock(logMutex_);
  // Under the same lock, so a write in progress finishes with the previous sink.
  logSink_ = std::move(sink);
}

}  // namespace Varn::Host
