// zek-host: loads zek plugins, serves their routes over HTTP on 127.0.0.1 and stands in for the
// client's other services. See the README for a walkthrough.
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "binding/binding_property.h"
#include "binding/heap.h"
#include "cell_json/cell_json_renderer.h"
#include "host/runtime/host_runtime.h"
#include "host/services/service_store.h"
#include "host/services/service_values.h"
#include "host/services/stand_in_services.h"
#include "host/zek_host/access_token.h"
#include "host/zek_host/event_stream.h"
#include "host/zek_host/host_log.h"
#include "host/zek_host/host_options.h"
#include "host/zek_host/http_front.h"
#include "host/zek_host/instance_lock.h"
#include "host/zek_host/openapi_document.h"
#include "host/zek_host/preference_files_view.h"
#include "host/zek_host/upload_tick_log.h"

namespace Varn::Host {
namespace {

constexpr const char* kVersion = "1.0.0";
constexpr int kBadUsage = 2;
constexpr int kFailed = 1;
constexpr auto kLongestTimerWait = std::chrono::milliseconds(200);

// Runs the host's due callbacks on the host thread, waking when the next one is due.
class TimerPump {
 public:
  TimerPump(HostRuntime& runtime, UploadTickLog& ticks)
      : runtime_(runtime), ticks_(ticks), thread_([this] { Loop(); }) {}
  ~TimerPump() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      std::optional<int64_t> due;
      bool ticked = false;
      runtime_.RunOnHostThread([&] {
        ticked = ticks_.RunDueCallbacks();
        due = runtime_.NextDue();
      });
      // Queued behind the events the tick posted.
      if (ticked) runtime_.RunOnHostThread([&] { ticks_.FinishTick(); });
      auto wait = kLongestTimerWait;
      if (due.has_value()) {
        int64_t ahead = *due - runtime_.Clock().NowNanoseconds();
        wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::nanoseconds(std::max<int64_t>(ahead, 0))));
      }
      lock.lock();
      wake_.wait_for(lock, wait, [this] { return stopping_; });
    }
  }

  HostRuntime& runtime_;
  UploadTickLog& ticks_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

std::filesystem::path OwnFolder() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

std::string DefaultPlugin() {
  std::filesystem::path beside = OwnFolder() / "libzek_settings.so";
  if (std::filesystem::exists(beside)) return beside.string();
#ifdef ZEK_SETTINGS_LIBRARY
  return ZEK_SETTINGS_LIBRARY;
#else
  return beside.string();
#endif
}

// "libzek_settings.so" is entered through "load_zek_settings".
std::string EntrySymbol(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (name.starts_with("lib")) name.erase(0, 3);
  name = name.substr(0, name.find('.'));
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return "load_" + name;
}

BindingProperty HelpOf(const ApiDescription& description) {
  BindingProperty help;
  PluginBoundaryResult converted{};
  if (!BindingProperty::FromBoundary(converted, help, description.help, "help")) {
    HeapFree(converted.errorText);
    return BindingProperty();
  }
  return help;
}

const char* LevelName(int32_t level) {
  switch (level) {
    case PLUGIN_LOG_OKAY:
      return "OKAY";
    case PLUGIN_LOG_WARNING:
      return "WARN";
    case PLUGIN_LOG_ERROR:
      return "ERROR";
    default:
      return "ALWAYS";
  }
}

// Reads the options. A status to exit with at once when they are bad or ask only for help or
// the version; nullopt when the host is to run.
std::optional<int> ReadOptions(int argc, char** argv, HostOptions& options) {
  std::string error;
  if (!ParseHostOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "zek-host: %s\n", error.c_str());
    return kBadUsage;
  }
  if (options.help) {
    std::fputs(HostUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    CoreVersion core;
    std::printf("zek-host %s (plugin API %s)\n", kVersion, core.Text().c_str());
    return 0;
  }
  return std::nullopt;
}

// Signals are taken by sigwait; every thread started after this inherits the mask. A shell may
// have started us with SIGINT ignored, and an ignored signal never reaches sigwait.
sigset_t BlockStopSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stop_signals;
}

// The install directory, made when missing, as a canonical path; nullopt (said on standard
// error) when it cannot be made.
std::optional<std::filesystem::path> MakeInstallDir(const std::string& dir) {
  std::error_code fs_error;
  std::filesystem::create_directories(dir, fs_error);
  std::filesystem::path install = std::filesystem::absolute(dir, fs_error);
  if (fs_error || !std::filesystem::is_directory(install)) {
    std::fprintf(stderr, "zek-host: cannot create the install directory %s\n", dir.c_str());
    return std::nullopt;
  }
  return std::filesystem::weakly_canonical(install, fs_error);
}

// Plugins' log lines and every published event go to the host's log, its /events readers and
// the upload tick log.
void ConnectObservers(HostRuntime& runtime, HostLog& log, EventStream& events,
                      UploadTickLog& ticks) {
  runtime.SetLogSink([&log, &ticks](const LogLine& line) {
    log.Write("plugin", LevelName(line.level), line.text);
    ticks.OnLogLine(line);
  });
  runtime.ObserveEvents([&events, &ticks](const PluginEvent& event) {
    events.OnEvent(event);
    ticks.OnEvent(event);
  });
}

// Loads and starts each plugin in turn; their handles, or nullopt (logged) at the first that
// fails.
std::optional<std::vector<uint32_t>> StartPlugins(HostRuntime& runtime, HostLog& log,
                                                  const std::vector<std::string>& paths) {
  std::vector<uint32_t> handles;
  for (const std::string& path : paths) {
    HostRuntime::LoadOutcome load = runtime.LoadLibrary(path, EntrySymbol(path));
    if (!load.ok()) {
      log.Error("cannot load " + path + ": " + load.status().message());
      return std::nullopt;
    }
    if (!runtime.Start(load.value())) {
      log.Error("the plugin " + path + " did not start");
      return std::nullopt;
    }
    handles.push_back(load.value());
    log.Info("started " + runtime.ShortName(load.value()) + " from " + path);
  }
  return handles;
}

// Each plugin's library heap as its memory-statistics callback reports it, so that a soak can
// see the library give back what a load took.
void AddMemoryService(HostRuntime& runtime, std::vector<uint32_t> handles) {
  runtime.AddService(
      PLUGIN_METHOD_GET, "/host/v1/memory", [&runtime, handles](const ServiceRequest&) {
        ServiceAnswer answer;
        answer.value.MakeStructure();
        for (uint32_t handle : handles) {
          std::optional<PluginMemoryStats> stats = runtime.MemoryStats(handle);
          if (!stats) continue;
          BindingProperty& heap = answer.value.Field(runtime.ShortName(handle));
          heap.Field("liveBytes").SetUnsigned(stats->allocatedBytes - stats->freedBytes);
          heap.Field("liveCount").SetUnsigned(stats->allocationCount - stats->freeCount);
          heap.Field("peakLiveBytes").SetUnsigned(stats->peakLiveBytes);
          heap.Field("allocationCount").SetUnsigned(stats->allocationCount);
        }
        return answer;
      });
}

// The started plugins' functions and help, read on the host thread while they are loaded.
std::vector<PluginApi> DescribePlugins(HostRuntime& runtime, const std::vector<uint32_t>& handles) {
  std::vector<PluginApi> apis;
  runtime.RunOnHostThread([&] {
    for (uint32_t handle : handles) {
      const ApiDescription* description = runtime.Description(handle);
      PluginApi api;
      api.shortName = runtime.ShortName(handle);
      for (size_t i = 0; description != nullptr && i < description->functionCount; ++i) {
        const PluginFunctionDescription& fn = description->functions[i];
        api.functions.push_back({fn.name != nullptr ? fn.name : "", fn.method,
                                 fn.path != nullptr ? fn.path : "",
                                 fn.method == PLUGIN_METHOD_CALL});
      }
      if (description != nullptr) api.help = HelpOf(*description);
      apis.push_back(std::move(api));
    }
  });
  return apis;
}

// GET /help: one plugin's help as it is, several keyed by short name.
std::string HelpJson(const std::vector<PluginApi>& apis) {
  if (apis.size() == 1) return ToJson(apis[0].help);
  BindingProperty all;
  all.MakeStructure();
  for (const PluginApi& api : apis) all.Field(api.shortName) = api.help;
  return ToJson(all);
}

void PrintWhereToLogIn(const std::string& url, const std::filesystem::path& install,
                       const std::string& token, const std::string& console_url) {
  std::printf(
      "zek-host %s is running on %s\n"
      "  url:         %s\n"
      "  user:        %s\n"
      "  token:       %s\n"
      "  install dir: %s\n"
      "  try:         curl -u %s:%s %s/help\n"
      "  console:     %s\n"
      "Stop it with Ctrl-C.\n",
      kVersion, install.c_str(), url.c_str(), std::string(kUser).c_str(), token.c_str(),
      install.c_str(), std::string(kUser).c_str(), token.c_str(), url.c_str(), console_url.c_str());
  std::fflush(stdout);
}

// The lockfile that makes this zek-host the one on `install`, held until exit, and the stand-ins'
// store. Nullopt (logged) when either cannot be had.
struct HostFiles {
  std::unique_ptr<InstanceLock> lock;
  std::unique_ptr<ServiceStore> store;
};

std::optional<HostFiles> OpenHostFiles(const std::filesystem::path& install, uint16_t port,
                                       const std::string& token, HostLog& log) {
  std::string error;
  HostFiles files;
  files.lock = InstanceLock::Acquire((install / "lockfile").string(), port, token, error);
  if (files.lock == nullptr) {
    log.Error(error);
    return std::nullopt;
  }
  files.store = ServiceStore::Open((install / "zek-host.db").string(), error);
  if (files.store == nullptr) {
    log.Error("cannot open " + (install / "zek-host.db").string() + ": " + error);
    return std::nullopt;
  }
  return files;
}

// Serves until SIGINT or SIGTERM; then takes no more requests and stops the plugins, whose last
// work (the settings plugin's last upload) runs on the host thread while timers still run.
void ServeUntilStopped(HttpFront& front, HostRuntime& runtime, EventStream& events,
                       UploadTickLog& ticks, HostLog& log, const std::vector<uint32_t>& handles,
                       const sigset_t& stop_signals, const std::filesystem::path& install,
                       const std::string& token) {
  std::thread server([&front] { front.Serve(); });
  auto pump = std::make_unique<TimerPump>(runtime, ticks);
  std::string url = "http://127.0.0.1:" + std::to_string(front.Port());
  log.Info("listening on " + url + " for " + install.string());
  PrintWhereToLogIn(url, install, token, front.NewConsoleUrl());

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  log.Info(std::string("stopping on ") + (signal_number == SIGINT ? "SIGINT" : "SIGTERM"));
  events.CloseAll();
  front.Stop();
  server.join();
  for (uint32_t handle : handles) runtime.Stop(handle);
}

int Run(int argc, char** argv) {
  HostOptions options;
  if (std::optional<int> status = ReadOptions(argc, argv, options)) return *status;
  sigset_t stop_signals = BlockStopSignals();
  std::optional<std::filesystem::path> made = MakeInstallDir(options.installDir);
  if (!made.has_value()) return kFailed;
  const std::filesystem::path& install = *made;

  HostLog log;
  if (!log.OpenFile((install / "zek-host.log").string())) {
    log.Error("cannot open " + (install / "zek-host.log").string() + "; logging to stderr only");
  }
  std::string token = NewAccessToken();
  if (token.empty()) {
    log.Error("cannot read the system's random source for the access token");
    return kFailed;
  }

  EventStream events;
  HostRuntime runtime;
  UploadTickLog ticks(runtime);
  HttpFrontConfig front_config{options.port,
                               options.maxBody,
                               token,
                               {},
                               {},
                               [&ticks](std::string_view method, std::string_view target) {
                                 ticks.OnAnswered(method, target);
                               }};
  HttpFront front(runtime, events, log, front_config);
  std::string lockfile = (install / "lockfile").string();
  if (int64_t holder = InstanceLock::LiveHolder(lockfile); holder != 0) {
    log.Error(InstanceLock::RunningMessage(holder, lockfile));
    return kFailed;
  }
  std::string error;
  if (!front.Bind(error)) {
    log.Error(error);
    return kFailed;
  }
  std::optional<HostFiles> files = OpenHostFiles(install, front.Port(), token, log);
  if (!files.has_value()) return kFailed;

  ConnectObservers(runtime, log, events, ticks);
  StandInServices services(
      runtime, *files->store,
      StandInConfig{options.passThrough, install.string(), (install / "telemetry.jsonl").string()});
  services.Register();
  PreferenceFilesView files_view(options.passThrough, install.string());
  files_view.Register(runtime);
  ticks.Register();

  if (options.plugins.empty()) options.plugins.push_back(DefaultPlugin());
  std::optional<std::vector<uint32_t>> handles = StartPlugins(runtime, log, options.plugins);
  if (!handles.has_value()) return kFailed;
  AddMemoryService(runtime, *handles);
  std::vector<PluginApi> apis = DescribePlugins(runtime, *handles);
  front.SetHelp(HelpJson(apis));
  front.SetOpenApi(OpenApiDocument(apis, front.Port()));

  ServeUntilStopped(front, runtime, events, ticks, log, *handles, stop_signals, install, token);
  files.reset();
  log.Info("stopped");
  return 0;
}

}  // namespace
}  // namespace Varn::Host

int main(int argc, char** argv) { return Varn::Host::Run(argc, argv); }
