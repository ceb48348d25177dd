// The settings plugin's request entry under any request a host may pass on: the built library,
// started over an in-process host runtime whose stand-in services report a logged-in player and
// a temporary installation folder, answers a request of any method, path, query, named
// arguments, content type and body without crashing, and leaves no preference file on disk that
// does not load, nor a temporary file.
//
// The input, read in this order: the method; a route prefix from a table and a free tail; a
// query; a content type from a table; up to three named arguments, each a name from a table or
// free text and a value as boundary cells (cell_reader.h); the rest is the body. The plugin
// keeps what it was sent, so it is started afresh on empty files every few thousand inputs to
// keep each save small.
#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding_property.h"
#include "binding/json_reader.h"
#include "binding/yaml_reader.h"
#include "fuzz/cell_reader.h"
#include "host/runtime/host_runtime.h"
#include "zek/plugin_abi.h"

namespace {

using Varn::BindingProperty;
using Varn::Host::HostRuntime;
using Varn::Host::ServiceAnswer;
using Varn::Host::ServiceRequest;

constexpr const char* kLibrary = ZEK_SETTINGS_LIBRARY;
constexpr int kRunsPerStart = 4096;

constexpr const char* kPrefixes[] = {
    "/zek-settings/v1/local/",
    "/zek-settings/v2/local/",
    "/zek-settings/v1/account/",
    "/zek-settings/v1/account/game-settings",
    "/zek-settings/v1/account/input-settings",
    "/zek-settings/v1/account/save",
    "/zek-settings/v1/account/didreset",
    "/zek-settings/v2/account/QEVPreferences/",
    "/zek-settings/v2/account/QEVPreferences/game-settings",
    "/zek-settings/v2/account/EsportsPreferences/",
    "/zek-settings/v2/account/PerksPreferences/",
    "/zek-settings/v2/account/",
    "/zek-settings/v2/didreset/",
    "/zek-settings/v2/ready",
    "/zek-settings/",
    "",
};
constexpr const char* kContentTypes[] = {
    "",
    "application/json",
    "application/x-msgpack",
    "application/msgpack",
    "application/json; charset=utf-8",
    "text/plain",
    "application/yaml",
};
constexpr const char* kArgumentNames[] = {
    "settingsResource", "category", "ppType", "data", "schemaVersion", "settingsResource[0]", ""};

BindingProperty Parse(std::string_view json) { return Varn::ParseJson(json).value; }

// The stand-ins of the services the plugin calls: a player logged in, the player-preferences
// service ready with no cloud copy, and success for every write.
ServiceAnswer Serve(const std::string& install_dir, const ServiceRequest& request) {
  ServiceAnswer answer;
  const std::string_view path = request.path;
  const bool get = request.method == PLUGIN_METHOD_GET;
  if (path == "/varnclient/command-line-args") {
    answer.value.MakeCollection();
  } else if (path == "/data-store/v1/install-dir") {
    answer.value.SetString(install_dir);
  } else if (path.starts_with("/data-store/v1/install-settings/") && get) {
    answer.value = Parse(R"({"accountId": 42, "timestamp": 1, "modified": false})");
  } else if (path == "/zek-login/v1/session") {
    answer.value = Parse(R"({"state": "SUCCEEDED", "profileId": 7, "accountId": 42})");
  } else if (path == "/zek-player-preferences/v1/player-preferences-ready") {
    answer.value.SetBool(true);
  } else if (path == "/zek-player-preferences/v1/hash") {
    answer.value.SetString("0");
  } else if (path.starts_with("/zek-platform-config/")) {
    answer.value = Parse(R"({"UploadRateLimit": 5.0})");
  } else if (path.starts_with("/zek-game-settings/") && get) {
    answer.value = Parse(R"({"volume": 1})");
  } else if (get) {
    answer.status = 404;
    answer.error = "No resource";
  }
  return answer;
}

// The boundary records are packed, so a pointer inside them may sit off the word alignment the
// leak checker scans for; the API description the plugin keeps for its whole life then looks
// unreferenced whenever libFuzzer checks an input for leaks. Its blocks are marked as known.
void IgnoreCells(const PluginCell& cell) {
  switch (cell.kind) {
    case PLUGIN_CELL_STRING:
      __lsan_ignore_object(cell.payload.string.text);
      break;
    case PLUGIN_CELL_BLOB:
      __lsan_ignore_object(cell.payload.blob.bytes);
      break;
    case PLUGIN_CELL_COLLECTION:
      if (cell.payload.collection.cells == nullptr) break;
      __lsan_ignore_object(cell.payload.collection.cells);
      for (size_t i = 0; i < cell.payload.collection.count; ++i) {
        IgnoreCells(cell.payload.collection.cells[i]);
      }
      break;
    case PLUGIN_CELL_STRUCTURE:
      if (cell.payload.structure.entries == nullptr) break;
      __lsan_ignore_object(cell.payload.structure.entries);
      for (size_t i = 0; i < cell.payload.structure.count; ++i) {
        if (cell.payload.structure.entries[i].keyOwned) {
          __lsan_ignore_object(cell.payload.structure.entries[i].key);
        }
        IgnoreCells(cell.payload.structure.entries[i].value);
      }
      break;
    default:
      break;
  }
}

class Harness {
 public:
  Harness() {
    const char* shm = "/dev/shm";
    // A memory file system makes each save's syncs cheap.
    std::string parent = std::filesystem::is_directory(shm)
                             ? std::string(shm)
                             : std::filesystem::temp_directory_path().string();
    std::string pattern = parent + "/zek_request_fuzz_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    Start();
  }
  ~Harness() {
    runtime_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  HostRuntime& Runtime() { return *runtime_; }

  // Starts afresh every kRunsPerStart inputs.
  void Count() {
    if (++runs_ % kRunsPerStart != 0) return;
    runtime_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_ + "/Config", ignored);
    Start();
  }

  // Every file the plugin left in its folders loads, and no save left its temporary file.
  void CheckFiles() const {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder_, error), end;
         !error && entry != end; entry.increment(error)) {
      if (!entry->is_regular_file()) continue;
      const std::filesystem::path& path = entry->path();
      if (path.extension() == ".tmp") std::abort();
      if (path.extension() != ".yaml") continue;
      if (!Varn::LoadYamlFile(path.string()).IsOk()) std::abort();
    }
  }

 private:
  void Start() {
    runtime_ = std::make_unique<HostRuntime>(std::make_shared<Varn::Host::ManualHostClock>());
    runtime_->SetLogSink([](const Varn::Host::LogLine&) {});
    const std::string install_dir = folder_;
    for (const char* prefix :
         {"/varnclient/", "/data-store/", "/telemetry/", "/zek-login/", "/zek-player-preferences/",
          "/zek-platform-config/", "/zek-game-settings/"}) {
      runtime_->AddService(0, prefix, [install_dir](const ServiceRequest& request) {
        return Serve(install_dir, request);
      });
    }
    HostRuntime::LoadOutcome load = runtime_->LoadLibrary(kLibrary, "load_zek_settings");
    if (!load.ok() || !runtime_->Start(load.value())) std::abort();
    IgnoreCells(runtime_->Description(load.value())->help);
    // The player logs in and the player-preferences service turns ready: the account phase loads
    // the account files, after which account writes are taken.
    Publish("OnJsonApiEvent_zek-login_v1_session", "/zek-login/v1/session",
            Parse(R"({"state": "SUCCEEDED", "profileId": 7, "accountId": 42})"));
    BindingProperty ready;
    ready.SetBool(true);
    Publish("OnJsonApiEvent_zek-player-preferences_v1_player-preferences-ready",
            "/zek-player-preferences/v1/player-preferences-ready", ready);
  }

  void Publish(const std::string& name, std::string_view uri, const BindingProperty& data) {
    BindingProperty payload;
    payload.Field("uri").SetString(uri);
    payload.Field("eventType").SetString("Update");
    payload.Field("data") = data;
    runtime_->PublishEvent(name, payload);
  }

  std::string folder_;
  std::unique_ptr<HostRuntime> runtime_;
  uint64_t runs_ = 0;
};

Harness* TheHarness = nullptr;

template <size_t N>
const char* Pick(FuzzedDataProvider& input, const char* const (&table)[N]) {
  return table[input.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheHarness = new Harness();
  std::atexit([] { delete TheHarness; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint32_t method = input.ConsumeIntegralInRange<uint32_t>(0, 9);
  std::string path = Pick(input, kPrefixes);
  path += input.ConsumeRandomLengthString(48);
  if (input.ConsumeBool()) path += "?" + input.ConsumeRandomLengthString(48);
  const std::string content_type = Pick(input, kContentTypes);

  // Named arguments: names and values owned here, released after the call.
  const size_t count = input.ConsumeIntegralInRange<size_t>(0, 3);
  std::vector<std::string> names(count);
  std::vector<PluginNamedArgument> arguments(count);
  // The readers own the texts that referencing cells point to, until the call is done.
  std::vector<std::vector<uint8_t>> bytes(count);
  std::deque<Varn::Fuzz::CellReader> readers;
  for (size_t i = 0; i < count; ++i) {
    names[i] = input.ConsumeBool() ? std::string(Pick(input, kArgumentNames))
                                   : input.ConsumeRandomLengthString(16);
    bytes[i] = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 64));
    readers.emplace_back(bytes[i].data(), bytes[i].size()).Fill(arguments[i].value, 4);
    arguments[i].name = names[i].c_str();
  }
  const std::vector<uint8_t> body = input.ConsumeRemainingBytes<uint8_t>();

  PluginRequest request{};
  request.method = method;
  request.path = path.c_str();
  request.arguments = arguments.empty() ? nullptr : arguments.data();
  request.argumentCount = arguments.size();
  request.contentType = content_type.c_str();
  request.body = body.empty() ? nullptr : body.data();
  request.bodyLength = body.size();
  request.functionName = method == PLUGIN_METHOD_CALL ? path.c_str() : nullptr;
  TheHarness->Runtime().Call(request);
  for (PluginNamedArgument& argument : arguments) BindingProperty::ReleaseBoundary(argument.value);

  if (method != PLUGIN_METHOD_GET) TheHarness->CheckFiles();
  TheHarness->Count();
  return 0;
}
