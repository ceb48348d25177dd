// The settings plugin through its C entry, as the client's host drives it: the built library is
// loaded as a host loads it, registered through load_zek_settings and started with a host table
// written here from the C header alone, whose services answer at once on the calling thread.
//
//   GET of a small local category, against GET "/zek-settings/v2/ready" (the cheapest route: the
//   frame's dispatch and response record, and no settings work). Goal: 1,000,000 calls/s.
//   PATCH of a small local category on a 50-category file, saved with fsync, against a bare loop
//   that saves the same bytes atomically (temporary file, write, fsync, rename, folder fsync) in
//   the same folder: the save is the physical limit. Goal: at least 0.8x the peer's calls/s.
//   Start-up with a 1 MB local file (from the start callback to its return), against a bare
//   libyaml event loop over the same text; and the same over files of 10 KB to 32 MB, with the
//   memory each start takes per byte of the file.
#include <benchmark/benchmark.h>
#include <yaml.h>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bare_save.h"
#include "binding/binding_property.h"
#include "binding/heap.h"
#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"
#include "settings_library.h"
#include "zek/plugin_abi.h"

namespace Varn {
namespace {

using Bench::ReleaseAnswer;
using Bench::SettingsEntry;

// A fresh folder beside the benchmark binary (on disk, so that fsync costs what it costs).
class Scratch : public Bench::Scratch {
 public:
  Scratch() : Bench::Scratch(ZEK_BENCH_SCRATCH, "settings_bench") {}
};

constexpr char kLocalFile[] = "Config/QEVLocalPreferences.yaml";

void WriteFile(const std::string& path, std::string_view text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- The host side ----

// The services the plugin calls at start: the command line (empty), the installation folder,
// and owner records of nobody; every other read is unknown, every write succeeds.
struct Host {
  struct Table {
    PluginHostApi api;
    Host* host;
  };
  static Host& Of(const PluginHostApi* api) { return *reinterpret_cast<const Table*>(api)->host; }

  static int32_t Send(const PluginHostApi* api, PluginResponse* response,
                      const PluginRequest* request) {
    *response = PluginResponse{};
    response->release = &ReleaseAnswer;
    response->replyText = "";
    const std::string_view path = request->path != nullptr ? request->path : "";
    BindingProperty answer;
    if (path == "/varnclient/command-line-args") {
      answer.MakeCollection();
    } else if (path == "/data-store/v1/install-dir") {
      answer.SetString(Of(api).installDir);
    } else if (path.starts_with("/data-store/v1/install-settings/") &&
               request->method == PLUGIN_METHOD_GET) {
      answer.Field("accountId").SetUnsigned(0);
      answer.Field("timestamp").SetUnsigned(0);
      answer.Field("modified").SetBool(false);
    } else if (request->method == PLUGIN_METHOD_GET) {
      static constexpr char kMissing[] = "No resource";
      response->status = 404;
      response->result.errorText = HeapDuplicateString(kMissing, sizeof(kMissing) - 1);
      response->result.failed = 1;
      return PLUGIN_HOST_OK;
    }
    response->status = 200;
    BindingProperty::ToBoundary(answer, nullptr, response->result.value);
    return PLUGIN_HOST_OK;
  }
  static int32_t Publish(const PluginHostApi*, const PluginEvent*) { return PLUGIN_HOST_OK; }
  static int32_t Add(const PluginHostApi*, const char*, uint32_t, PluginEventCallback, void*,
                     uint32_t) {
    return PLUGIN_HOST_OK;
  }
  static int32_t Remove(const PluginHostApi*, const char*, uint32_t) { return PLUGIN_HOST_OK; }
  static int32_t Reserved(const PluginHostApi*, uint32_t, uint32_t) {
    return PLUGIN_HOST_NOT_SUPPORTED;
  }
  static int32_t Schedule(const PluginHostApi*, const char*, PluginScheduledCallback, void*, double,
                          uint32_t) {
    return PLUGIN_HOST_NOT_SUPPORTED;
  }
  static int32_t Other(const PluginHostApi*) { return PLUGIN_HOST_NOT_SUPPORTED; }
  static int32_t Wait(const PluginHostApi*, const char*, uint32_t) {
    return PLUGIN_HOST_NOT_SUPPORTED;
  }
  static int32_t Log(const PluginHostApi*, int32_t, const char*) { return PLUGIN_HOST_OK; }

  std::string installDir;
  Table table{{&Send, &Reserved, &Publish, &Add, &Remove, &Schedule, &Other, &Wait, &Other, &Log},
              this};
  PluginHostRecord record{&table.api, 1};
};

// One registered plugin; started on request, stopped (and so destroyed) with the object.
class Plugin {
 public:
  explicit Plugin(std::string install_dir) {
    host_.installDir = std::move(install_dir);
    record_.major = PLUGIN_API_VERSION_MAJOR;
    record_.minor = PLUGIN_API_VERSION_MINOR;
    record_.patch = PLUGIN_API_VERSION_PATCH;
    if (PluginLoadFunction entry = SettingsEntry()) entry(&record_);
  }
  ~Plugin() {
    if (record_.callbacks != nullptr) record_.callbacks->stop(record_.context);
  }
  bool Loaded() const { return record_.callbacks != nullptr; }
  bool Start() { return Loaded() && record_.callbacks->start(record_.context, &host_.record) != 0; }
  // The library heap's counters. REQUIRES: Loaded().
  PluginMemoryStats MemoryStats() const {
    PluginMemoryStats stats{};
    record_.callbacks->memoryStats(record_.context, &stats);
    return stats;
  }

  // The function serving `method` on the template `path`, or null.
  const PluginFunctionDescription* Function(uint32_t method, std::string_view path) const {
    const ApiDescription* description = record_.description;
    for (size_t i = 0; description != nullptr && i < description->functionCount; ++i) {
      const PluginFunctionDescription& function = description->functions[i];
      if (function.method == method && path == function.path) return &function;
    }
    return nullptr;
  }

 private:
  Host host_;
  PluginLoadRecord record_{};
};

// One request through a function entry, released; the response status.
uint32_t Call(const PluginFunctionDescription& function, const PluginRequest& request) {
  PluginResponse response{};
  function.entry(function.context, &response, &request);
  const uint32_t status = response.status;
  if (response.release != nullptr) response.release(&response);
  return status;
}

PluginRequest Request(uint32_t method, const char* path, std::string_view json = {}) {
  PluginRequest request{};
  request.method = method;
  request.path = path;
  if (!json.empty()) {
    request.contentType = "application/json";
    request.body = reinterpret_cast<const uint8_t*>(json.data());
    request.bodyLength = json.size();
  }
  return request;
}

std::string CategoryFile(size_t categories, size_t members) {
  BindingProperty root;
  for (size_t c = 0; c < categories; ++c) {
    char name[32];
    std::snprintf(name, sizeof(name), "category-%04zu", c);
    BindingProperty& record = root.Field(name);
    record.Field("schemaVersion").SetSigned(1);
    BindingProperty& data = record.Field("data");
    for (size_t m = 0; m < members; ++m) {
      char key[32];
      std::snprintf(key, sizeof(key), "setting%02zu", m);
      switch (m % 4) {
        case 0:
          data.Field(key).SetSigned(static_cast<int64_t>(c * 31 + m));
          break;
        case 1:
          data.Field(key).SetBool(m % 8 == 1);
          break;
        case 2:
          data.Field(key).SetString("value of the setting");
          break;
        default:
          data.Field(key).SetFloat(0.25 * static_cast<double>(m));
          break;
      }
    }
  }
  return WriteYaml(root, nullptr, "\r\n");
}

// ---- GET ----

void GetBench(benchmark::State& state, uint32_t method, const char* template_path, const char* path,
              const std::string& file = CategoryFile(1, 4)) {
  Scratch scratch;
  WriteFile(scratch.File(kLocalFile), file);
  Plugin plugin(scratch.Path());
  if (!plugin.Start()) return state.SkipWithError("the plugin did not start");
  const PluginFunctionDescription* function = plugin.Function(method, template_path);
  if (function == nullptr) return state.SkipWithError("no such route");
  const PluginRequest request = Request(method, path);
  if (Call(*function, request) != 200) return state.SkipWithError("the route failed");
  for (auto _ : state) benchmark::DoNotOptimize(Call(*function, request));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_GetLocalCategory(benchmark::State& state) {
  GetBench(state, PLUGIN_METHOD_GET, "/zek-settings/v2/local/{category}",
           "/zek-settings/v2/local/category-0000");
}
BENCHMARK(BM_GetLocalCategory);

void BM_GetReady(benchmark::State& state) {
  GetBench(state, PLUGIN_METHOD_GET, "/zek-settings/v2/ready", "/zek-settings/v2/ready");
}
BENCHMARK(BM_GetReady);

// GET of one category of about state.range(0) bytes of YAML, against ToBoundary of the same
// record as the file loads it: what a GET adds to the conversion it cannot avoid.
const std::string& SizedCategoryFile(int64_t bytes) {
  static std::map<int64_t, std::string> files;
  std::string& file = files[bytes];
  if (file.empty()) {
    const size_t per_member = CategoryFile(1, 100).size() / 100;
    file = CategoryFile(1, static_cast<size_t>(bytes) / per_member + 1);
  }
  return file;
}

void BM_GetSeries(benchmark::State& state) {
  GetBench(state, PLUGIN_METHOD_GET, "/zek-settings/v2/local/{category}",
           "/zek-settings/v2/local/category-0000", SizedCategoryFile(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BM_ToBoundarySeries(benchmark::State& state) {
  BindingResult root = ParseYaml(SizedCategoryFile(state.range(0)));
  if (!root.IsOk()) return state.SkipWithError("the file did not load");
  const BindingProperty& record = root.value.Find("category-0000");
  for (auto _ : state) {
    PluginCell cell{};
    BindingProperty::ToBoundary(record, nullptr, cell);
    benchmark::DoNotOptimize(cell);
    BindingProperty::ReleaseBoundary(cell);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void GetSeriesArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"bytes"});
  for (int64_t bytes : {100 << 10, 1 << 20, 10 << 20}) bench->Arg(bytes);
  bench->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_GetSeries)->Apply(GetSeriesArguments);
BENCHMARK(BM_ToBoundarySeries)->Apply(GetSeriesArguments);

// ---- PATCH ----

// Two bodies taken in turn, so that every PATCH changes the file.
constexpr std::string_view kPatchBodies[] = {
    R"({"schemaVersion":1,"data":{"setting00":7,"setting02":"patched"}})",
    R"({"schemaVersion":1,"data":{"setting00":8,"setting02":"patched again"}})",
};

// The PATCH of category-0007 with each body in turn, on a file of `text` in a fresh folder below
// `parent`, against the bare atomic save of the bytes each PATCH leaves, in the same folder kind.
void PatchBench(benchmark::State& state, const std::string& parent, const std::string& text) {
  Bench::Scratch scratch(parent, "settings_bench");
  WriteFile(scratch.File(kLocalFile), text);
  Plugin plugin(scratch.Path());
  if (!plugin.Start()) return state.SkipWithError("the plugin did not start");
  const PluginFunctionDescription* function =
      plugin.Function(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/{category}");
  if (function == nullptr) return state.SkipWithError("no such route");
  const PluginRequest requests[] = {
      Request(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/category-0007", kPatchBodies[0]),
      Request(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/category-0007", kPatchBodies[1]),
  };
  // The first save after a load emits every category; the figure is the steady state.
  if (Call(*function, requests[1]) != 200) return state.SkipWithError("the PATCH failed");
  size_t turn = 0;
  for (auto _ : state) {
    if (Call(*function, requests[turn++ & 1]) != 200) {
      return state.SkipWithError("the PATCH failed");
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["file_bytes"] = static_cast<double>(ReadFile(scratch.File(kLocalFile)).size());
}

void BareSaveBench(benchmark::State& state, const std::string& parent, const std::string& text) {
  Bench::Scratch scratch(parent, "settings_bench");
  const std::string path = scratch.File(kLocalFile);
  std::string texts[2];
  {
    // The exact bytes the PATCH benchmark saves, one file per body.
    WriteFile(path, text);
    Plugin plugin(scratch.Path());
    if (!plugin.Start()) return state.SkipWithError("the plugin did not start");
    const PluginFunctionDescription* function =
        plugin.Function(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/{category}");
    if (function == nullptr) return state.SkipWithError("no such route");
    for (int i = 0; i < 2; ++i) {
      Call(*function,
           Request(PLUGIN_METHOD_PATCH, "/zek-settings/v2/local/category-0007", kPatchBodies[i]));
      texts[i] = ReadFile(path);
    }
  }
  const std::string folder = std::filesystem::path(path).parent_path().string();
  size_t turn = 0;
  for (auto _ : state) {
    if (!Bench::SaveAtomically(folder, path, texts[turn++ & 1])) {
      return state.SkipWithError("the save failed");
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["file_bytes"] = static_cast<double>(texts[0].size());
}

void BM_PatchLocalCategoryOf50(benchmark::State& state) {
  PatchBench(state, ZEK_BENCH_SCRATCH, CategoryFile(50, 6));
}
// Both save benchmarks wait on the disk, so they are timed by the wall clock.
BENCHMARK(BM_PatchLocalCategoryOf50)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareAtomicSaveOfTheSameBytes(benchmark::State& state) {
  BareSaveBench(state, ZEK_BENCH_SCRATCH, CategoryFile(50, 6));
}
BENCHMARK(BM_BareAtomicSaveOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The PATCH series: files of 10 to 10,000 six-member categories and one of 10 MB (argument 0),
// on disk (second argument 0) and on tmpfs (1), where the save costs no more than the copy of
// its bytes and so whatever the PATCH adds shows in full.
const std::string& SeriesFile(int64_t categories) {
  static std::map<int64_t, std::string> files;
  std::string& text = files[categories];
  if (!text.empty()) return text;
  if (categories > 0) {
    text = CategoryFile(static_cast<size_t>(categories), 6);
  } else {
    constexpr size_t kTenMegabytes = 10u << 20;
    const size_t per_category = CategoryFile(100, 6).size() / 100;
    text = CategoryFile(kTenMegabytes / per_category + 1, 6);
  }
  return text;
}

std::string SeriesFolder(int64_t tmpfs) { return tmpfs != 0 ? "/dev/shm" : ZEK_BENCH_SCRATCH; }

void BM_PatchSeries(benchmark::State& state) {
  PatchBench(state, SeriesFolder(state.range(1)), SeriesFile(state.range(0)));
}
void BM_BareSaveSeries(benchmark::State& state) {
  BareSaveBench(state, SeriesFolder(state.range(1)), SeriesFile(state.range(0)));
}
void SaveSeriesArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"categories", "tmpfs"});
#ifdef _WIN32
  const int64_t kFolders[] = {0};
#else
  const int64_t kFolders[] = {0, 1};
#endif
  for (int64_t tmpfs : kFolders) {
    for (int64_t categories : {10, 100, 1000, 10000, 0}) bench->Args({categories, tmpfs});
  }
  bench->UseRealTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_PatchSeries)->Apply(SaveSeriesArguments);
BENCHMARK(BM_BareSaveSeries)->Apply(SaveSeriesArguments);

// ---- Start-up ----

// A local file of 24-member categories of at least `bytes` bytes. The count is found as it always
// was for the megabyte file, so BM_StartWithAMegabyteLocalFile still reads the same text.
const std::string& LocalFileOf(int64_t bytes) {
  static std::map<int64_t, std::string> files;
  std::string& text = files[bytes];
  if (!text.empty()) return text;
  const size_t target = static_cast<size_t>(bytes);
  size_t categories = 64;
  text = CategoryFile(categories, 24);
  if (text.size() > target) {
    categories = std::max<size_t>(1, categories * target / text.size());
    text = CategoryFile(categories, 24);
  }
  while (text.size() < target) {
    categories = categories * target / text.size() + 1;
    text = CategoryFile(categories, 24);
  }
  return text;
}

const std::string& MegabyteFile() { return LocalFileOf(1 << 20); }

#ifndef _WIN32
// The CPU time of the whole process so far, so that work the plugin hands to threads of its own
// during the start counts too.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
#endif

// The wall time of the start callback alone: the load before it and the stop after it are not
// timed. Returns the CPU time the starts took in all (0 where it is not measured).
double StartBench(benchmark::State& state, const std::string& folder, const std::string& text) {
  double cpu_seconds = 0;
  for (auto _ : state) {
    Plugin plugin(folder);
    if (!plugin.Loaded()) {
      state.SkipWithError("the plugin did not load");
      return 0;
    }
#ifndef _WIN32
    const double cpu_begin = ProcessCpuSeconds();
#endif
    const auto begin = std::chrono::steady_clock::now();
    const bool started = plugin.Start();
    const auto end = std::chrono::steady_clock::now();
#ifndef _WIN32
    cpu_seconds += ProcessCpuSeconds() - cpu_begin;
#endif
    if (!started) {
      state.SkipWithError("the plugin did not start");
      return 0;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  return cpu_seconds;
}

void LibyamlEventLoop(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    yaml_event_t event;
    size_t events = 0;
    while (yaml_parser_parse(&parser, &event)) {
      const bool done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++events;
      if (done) break;
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_StartWithAMegabyteLocalFile(benchmark::State& state) {
  Scratch scratch;
  WriteFile(scratch.File(kLocalFile), MegabyteFile());
  StartBench(state, scratch.Path(), MegabyteFile());
}
BENCHMARK(BM_StartWithAMegabyteLocalFile)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibyamlEventLoopOverTheSameText(benchmark::State& state) {
  LibyamlEventLoop(state, MegabyteFile());
}
// Timed by the wall clock, as the start-up is.
BENCHMARK(BM_LibyamlEventLoopOverTheSameText)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Memory during start-up ----
//
// The library heap counts only the blocks that cross the host boundary (boundary values' texts,
// byte arrays and cell arrays, route headers). The value tree lives in the page pool's regions
// and its own heap blocks, the file's text in a std::string, and libyaml allocates through
// malloc, so the heap's peak says little about a start-up. Its memory is measured as the system
// sees the process instead: a child process of its own (this program again, told the folder by
// kStartMemoryVariable) first starts and stops the plugin on an empty folder, so that the
// library's code and the frame's first pages, which any start pays once whatever the file, are
// resident; resets its peak resident size (/proc/self/clear_refs); starts the plugin on the
// folder; and reports how far its resident size rose over the start at its peak (VmHWM) and once
// the start returned (VmRSS). A child of its own, because the peak cannot be reset in the
// library heap and the resident size of this process holds the other benchmarks' memory.

constexpr char kStartMemoryVariable[] = "ZEK_BENCH_START_MEMORY";

// Growth over one start-up, in bytes.
struct StartMemory {
  uint64_t heapPeak = 0;  // the library heap's, or 0 when it stayed below its earlier peak
  uint64_t residentPeak = 0;
  uint64_t residentAfter = 0;
};

#ifndef _WIN32
// A "Vm...:" field of /proc/self/status in bytes; 0 when it is missing.
uint64_t StatusBytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) {
      return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
    }
  }
  return 0;
}

// The child's side: prints "heapPeak residentPeak residentAfter"; exit status 1 on a failure.
int MeasureStartMemory(const std::string& folder) {
  {
    Scratch empty;
    Plugin warm_up(empty.Path());
    if (!warm_up.Start()) return 1;
  }
  Plugin plugin(folder);
  if (!plugin.Loaded()) return 1;
  const PluginMemoryStats heap_before = plugin.MemoryStats();
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear) return 1;
  }
  const uint64_t resident_before = StatusBytes("VmRSS:");
  if (!plugin.Start()) return 1;
  const uint64_t peak = StatusBytes("VmHWM:");
  const uint64_t resident_after = StatusBytes("VmRSS:");
  const PluginMemoryStats heap_after = plugin.MemoryStats();
  if (resident_before == 0 || peak < resident_before) return 1;
  StartMemory memory;
  if (heap_after.peakLiveBytes > heap_before.peakLiveBytes) {
    memory.heapPeak =
        heap_after.peakLiveBytes - (heap_before.allocatedBytes - heap_before.freedBytes);
  }
  memory.residentPeak = peak - resident_before;
  memory.residentAfter = resident_after > resident_before ? resident_after - resident_before : 0;
  std::printf("%" PRIu64 " %" PRIu64 " %" PRIu64 "\n", memory.heapPeak, memory.residentPeak,
              memory.residentAfter);
  return 0;
}

// The parent's side: runs the child on `folder`; nullopt when it failed.
std::optional<StartMemory> StartMemoryInChild(const std::string& folder) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.push_back(*variable);
  variables.push_back(std::string(kStartMemoryVariable) + "=" + folder);
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  char program[] = "/proc/self/exe";
  char* arguments[] = {program, nullptr};

  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, got);
  close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  StartMemory memory;
  if (std::sscanf(text.c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu64, &memory.heapPeak,
                  &memory.residentPeak, &memory.residentAfter) != 3) {
    return std::nullopt;
  }
  return memory;
}
#endif

// Measured once per size and program run: every repetition reports the same figures.
std::optional<StartMemory> StartMemoryOf(int64_t bytes, const std::string& folder) {
#ifdef _WIN32
  (void)bytes;
  (void)folder;
  return std::nullopt;
#else
  static std::map<int64_t, std::optional<StartMemory> > measured;
  auto [entry, fresh] = measured.try_emplace(bytes);
  if (fresh) entry->second = StartMemoryInChild(folder);
  return entry->second;
#endif
}

// The start-up series: local files of 10 KB to 32 MB, each start against the bare libyaml event
// loop over the same text, with the memory the start takes per byte of the file.
void BM_StartSeries(benchmark::State& state) {
  const std::string& text = LocalFileOf(state.range(0));
  Scratch scratch;
  WriteFile(scratch.File(kLocalFile), text);
  const std::optional<StartMemory> memory = StartMemoryOf(state.range(0), scratch.Path());
  const double cpu_seconds = StartBench(state, scratch.Path(), text);
  const double file_bytes = static_cast<double>(text.size());
  state.counters["file_bytes"] = file_bytes;
  // On a machine shared with other work the wall clock follows the scheduler as much as the
  // start; the CPU time compares with the bare loop's CPU time run minutes apart.
  if (cpu_seconds > 0) {
    state.counters["cpu_ms_per_start"] =
        benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
  }
  if (memory) {
    state.counters["peak_bytes_per_file_byte"] = double(memory->residentPeak) / file_bytes;
    state.counters["resident_bytes_per_file_byte"] = double(memory->residentAfter) / file_bytes;
    state.counters["heap_peak_bytes_per_file_byte"] = double(memory->heapPeak) / file_bytes;
  }
}
void BM_LibyamlEventLoopSeries(benchmark::State& state) {
  const std::string& text = LocalFileOf(state.range(0));
  LibyamlEventLoop(state, text);
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
void StartSeriesArguments(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"bytes"});
  for (int64_t bytes : {10 << 10, 100 << 10, 1 << 20, 10 << 20, 32 << 20}) bench->Arg(bytes);
  bench->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_StartSeries)->Apply(StartSeriesArguments)->UseManualTime();
BENCHMARK(BM_LibyamlEventLoopSeries)->Apply(StartSeriesArguments)->UseRealTime();

}  // namespace
}  // namespace Varn

// The benchmarks, or the child process of the start-up memory figures when the variable names
// a folder.
int main(int argc, char** argv) {
#ifndef _WIN32
  if (const char* folder = std::getenv(Varn::kStartMemoryVariable)) {
    return Varn::MeasureStartMemory(folder);
  }
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
