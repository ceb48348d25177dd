// YAML reader and writer throughput against bare libyaml (the floor any libyaml-based codec pays;
// the goal is at least 0.9 of it each way) and yaml-cpp, on the usual JSON benchmark inputs
// converted once to block-style YAML.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <yaml-cpp/yaml.h>
#include <yaml.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"

namespace {

// Each name selects ../shared/testdata/bench/<name>.json, read relative to the working directory,
// and gives each of the seven benchmarks registered in RegisterAll a "/<name>" variant, 21 runs in
// all.
const char* const kInputs[] = {"canada", "citm_catalog", "twitter"};

// Write handler for the libyaml emitter: appends each flushed chunk to the std::string passed as
// `data`, and returning 1 reports the write as successful.
int AppendOutput(void* data, unsigned char* buffer, size_t size) {
  static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
  return 1;
}

// One event as the writer would emit it, kept so the bare emitter can replay the same stream.
struct EventRecord {
  yaml_event_type_t type;
  std::string text;
  // Null or a string literal passed by JsonEvents or WriterEvents; null leaves the node untagged.
  const char* tag;
  yaml_scalar_style_t style;
};

// Collects events in emission order; Push serves the start and end events, which carry no text and
// no scalar style.
class EventList {
 public:
  void Scalar(std::string text, const char* tag, yaml_scalar_style_t style) {
    events.push_back({YAML_SCALAR_EVENT, std::move(text), tag, style});
  }
  void Push(yaml_event_type_t type, const char* tag = nullptr) {
    events.push_back({type, std::string(), tag, YAML_ANY_SCALAR_STYLE});
  }
  std::vector<EventRecord> events;
};

// Emits `events` (between stream and document start and end) into a string.
std::string EmitEvents(const std::vector<EventRecord>& events, int indent) {
  std::string out;
  out.reserve(4096);
  yaml_emitter_t emitter;
  yaml_emitter_initialize(&emitter);
  yaml_emitter_set_output(&emitter, AppendOutput, &out);
  // Indent comes from the caller (4 at every call here), and a width of -1 removes libyaml's
  // line-width limit.
  yaml_emitter_set_indent(&emitter, indent);
  yaml_emitter_set_width(&emitter, -1);
  yaml_emitter_set_encoding(&emitter, YAML_UTF8_ENCODING);
  yaml_event_t event;
  yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
  yaml_emitter_emit(&emitter, &event);
  // The trailing 1 makes the document start implicit, so no "---" is written; the document end
  // event below is implicit in the same way.
  yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
  yaml_emitter_emit(&emitter, &event);
  for (const EventRecord& record : events) {
    // libyaml's initializers take non-const yaml_char_t pointers, hence the casts on the stored
    // tag and text.
    auto* tag = reinterpret_cast<yaml_char_t*>(const_cast<char*>(record.tag));
    switch (record.type) {
      case YAML_SCALAR_EVENT:
        // The two 1 flags mark the scalar implicit in plain and quoted form, which lets the
        // emitter omit the tag.
        yaml_scalar_event_initialize(
            &event, nullptr, tag,
            reinterpret_cast<yaml_char_t*>(const_cast<char*>(record.text.data())),
            static_cast<int>(record.text.size()), 1, 1, record.style);
        break;
      case YAML_SEQUENCE_START_EVENT:
        yaml_sequence_start_event_initialize(&event, nullptr, tag, 1, YAML_ANY_SEQUENCE_STYLE);
        break;
      case YAML_MAPPING_START_EVENT:
        yaml_mapping_start_event_initialize(&event, nullptr, tag, 1, YAML_ANY_MAPPING_STYLE);
        break;
      case YAML_SEQUENCE_END_EVENT:
        yaml_sequence_end_event_initialize(&event);
        break;
      // Any other type becomes a mapping end; EventList only ever holds scalars, the two start
      // kinds and the two end kinds.
      default:
        yaml_mapping_end_event_initialize(&event);
        break;
    }
    yaml_emitter_emit(&emitter, &event);
  }
  yaml_document_end_event_initialize(&event, 1);
  yaml_emitter_emit(&emitter, &event);
  // Flushing pushes buffered output through AppendOutput before the emitter is deleted and `out`
  // is returned.
  yaml_emitter_flush(&emitter);
  yaml_emitter_delete(&emitter);
  return out;
}

// JSON to events: strings double-quoted so they stay strings, numbers and words plain.
void JsonEvents(const rapidjson::Value& json, EventList& list) {
  char buffer[64];
  if (json.IsNull()) {
    list.Scalar("null", nullptr, YAML_PLAIN_SCALAR_STYLE);
  } else if (json.IsBool()) {
    list.Scalar(json.GetBool() ? "true" : "false", nullptr, YAML_PLAIN_SCALAR_STYLE);
  } else if (json.IsUint64()) {
    std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(json.GetUint64()));
    list.Scalar(buffer, nullptr, YAML_PLAIN_SCALAR_STYLE);
  } else if (json.IsInt64()) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(json.GetInt64()));
    list.Scalar(buffer, nullptr, YAML_PLAIN_SCALAR_STYLE);
  } else if (json.IsNumber()) {
    std::snprintf(buffer, sizeof buffer, "%.17g", json.GetDouble());
    list.Scalar(buffer, nullptr, YAML_PLAIN_SCALAR_STYLE);
  } else if (json.IsString()) {
    // Double quotes keep texts such as "true" or "12" strings when the YAML is read back.
    list.Scalar(std::string(json.GetString(), json.GetStringLength()), nullptr,
                YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  } else if (json.IsArray()) {
    list.Push(YAML_SEQUENCE_START_EVENT);
    for (const auto& item : json.GetArray()) JsonEvents(item, list);
    list.Push(YAML_SEQUENCE_END_EVENT);
  } else {
    list.Push(YAML_MAPPING_START_EVENT);
    for (const auto& member : json.GetObject()) {
      // Keys take ANY style, so the emitter chooses the form itself.
      list.Scalar(std::string(member.name.GetString(), member.name.GetStringLength()), nullptr,
                  YAML_ANY_SCALAR_STYLE);
      JsonEvents(member.value, list);
    }
    list.Push(YAML_MAPPING_END_EVENT);
  }
}

// The events WriteYaml emits for a tree, with the same texts, tags and styles.
class WriterEvents final : public Varn::BindingVisitor {
 public:
  // Walks a parsed tree through Accept and records what WriteYaml is described to emit, giving
  // every node an explicit core-schema tag.
  explicit WriterEvents(EventList& list) : list_(list) {}
  void OnNull() override { list_.Scalar("null", "tag:yaml.org,2002:null", YAML_ANY_SCALAR_STYLE); }
  void OnBool(bool v) override {
    list_.Scalar(v ? "true" : "false", "tag:yaml.org,2002:bool", YAML_ANY_SCALAR_STYLE);
  }
  void OnSigned(int64_t v) override {
    list_.Scalar(std::to_string(v), "tag:yaml.org,2002:int", YAML_ANY_SCALAR_STYLE);
  }
  void OnUnsigned(uint64_t v) override {
    list_.Scalar(std::to_string(v), "tag:yaml.org,2002:int", YAML_ANY_SCALAR_STYLE);
  }
  // "%f" when that reads back as the same double, else the shortest fixed text that does.
  void OnFloat(double v) override {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    // Example: 0.1 prints "0.100000", which reads back as 0.1 and is kept; 1e-7 prints "0.000000",
    // which reads back as 0, so the fixed form "0.0000001" replaces it. Non-finite values skip the
    // check and keep the "%f" text.
    if (std::isfinite(v) && std::strtod(buffer, nullptr) != v) {
      *std::to_chars(buffer, buffer + sizeof buffer - 1, v, std::chars_format::fixed).ptr = '\0';
    }
    list_.Scalar(buffer, "tag:yaml.org,2002:float", YAML_ANY_SCALAR_STYLE);
  }
  void OnString(std::string_view v) override {
    list_.Scalar(std::string(v), "tag:yaml.org,2002:str", YAML_DOUBLE_QUOTED_SCALAR_STYLE);
  }
  void OnBlob(std::span<const uint8_t>) override {}
  void OnEnum(Varn::BindingEnumValue) override {}
  void OnBeginCollection(size_t) override {
    list_.Push(YAML_SEQUENCE_START_EVENT, "tag:yaml.org,2002:seq");
  }
  void OnBeginElement(size_t) override {}
  void OnEndElement(size_t) override {}
  void OnEndCollection() override { list_.Push(YAML_SEQUENCE_END_EVENT); }
  void OnBeginStructure(size_t) override {
    list_.Push(YAML_MAPPING_START_EVENT, "tag:yaml.org,2002:map");
  }
  // Keys carry the str tag like string values but with ANY style, whereas string values are forced
  // into double quotes.
  void OnKey(std::string_view key) override {
    list_.Scalar(std::string(key), "tag:yaml.org,2002:str", YAML_ANY_SCALAR_STYLE);
  }
  void OnEndMember(std::string_view) override {}
  void OnEndStructure() override { list_.Push(YAML_MAPPING_END_EVENT); }

 private:
  EventList& list_;
};

struct Input {
  std::string yaml;                 // block YAML converted from the JSON file
  Varn::BindingProperty tree;       // ParseYaml of it
  std::vector<EventRecord> events;  // what WriteYaml emits for the tree
  size_t written_size = 0;          // WriteYaml's output size
  YAML::Node yaml_cpp_node;         // yaml-cpp's tree of the same text
};

// Builds each input once and caches it in a static map, so setup stays out of every timed loop.
const Input& GetInput(const std::string& name) {
  static std::map<std::string, Input> inputs;
  auto it = inputs.find(name);
  if (it != inputs.end()) return it->second;
  // The entry is inserted before it is filled; std::map nodes don't move, so references returned
  // earlier stay valid as other inputs are added.
  Input& input = inputs[name];
  std::ifstream file("../shared/testdata/bench/" + name + ".json", std::ios::binary);
  std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  // A file that is missing or not valid JSON aborts the whole run rather than timing an empty
  // input.
  if (document.HasParseError()) {
    std::fprintf(stderr, "cannot read %s.json\n", name.c_str());
    std::abort();
  }
  EventList from_json;
  JsonEvents(document, from_json);
  // JSON is turned into events and emitted as block YAML with indent 4; this text is what the
  // readers parse.
  input.yaml = EmitEvents(from_json.events, 4);
  Varn::BindingResult parsed = Varn::ParseYaml(input.yaml);
  if (!parsed.IsOk()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), parsed.ErrorMessage().c_str());
    std::abort();
  }
  input.tree = std::move(parsed.value);
  EventList written;
  WriterEvents visitor(written);
  // Recording the writer's events from the parsed tree lets the bare emitter replay exactly what
  // WriteYaml produces.
  input.tree.Accept(visitor);
  input.events = std::move(written.events);
  // One WriteYaml call sizes its output, so all three writer benchmarks report throughput against
  // the same byte count.
  input.written_size = Varn::WriteYaml(input.tree).size();
  input.yaml_cpp_node = YAML::Load(input.yaml);
  return input;
}

// The call alone: the caller's later release of the tree is timed separately below.
void BM_ParseYaml(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    // Holding the result in a unique_ptr lets its destruction happen inside the paused section, so
    // only the parse is timed.
    auto result = std::make_unique<Varn::BindingResult>(Varn::ParseYaml(input.yaml));
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  // Throughput is counted in input bytes, iterations times the YAML text size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.yaml.size()));
}

void BM_ParseYamlAndRelease(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    // The result is destroyed at the end of each iteration, inside the timed region, so this time
    // includes releasing the tree.
    Varn::BindingResult result = Varn::ParseYaml(input.yaml);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.yaml.size()));
}

// Parses and deletes every event, building nothing.
void BM_LibyamlEventLoop(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(input.yaml.data()),
                                 input.yaml.size());
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    yaml_event_t event;
    size_t count = 0;
    // The loop ends at stream end or when parsing returns 0 on an error; `done` is read before
    // yaml_event_delete clears the event.
    while (yaml_parser_parse(&parser, &event)) {
      bool done = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      ++count;
      if (done) break;
    }
    yaml_parser_delete(&parser);
    // Passing the count keeps the loop from being optimised away.
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.yaml.size()));
}

void BM_YamlCppLoad(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    // yaml-cpp builds its own node tree from the same text, for comparison with ParseYaml.
    YAML::Node node = YAML::Load(input.yaml);
    benchmark::DoNotOptimize(node);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.yaml.size()));
}

void BM_WriteYaml(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    std::string text = Varn::WriteYaml(input.tree);
    benchmark::DoNotOptimize(text);
  }
  // Bytes are WriteYaml's output size, the same count the emitter baselines use.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.written_size));
}

// Emits the same events as WriteYaml into memory, from texts prepared beforehand.
void BM_LibyamlEmitter(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    // Event texts and tags were prepared in GetInput, so only libyaml's emission into a string is
    // timed.
    std::string text = EmitEvents(input.events, 4);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.written_size));
}

void BM_YamlCppEmitter(benchmark::State& state, const char* name) {
  const Input& input = GetInput(name);
  for (auto _ : state) {
    YAML::Emitter emitter;
    // yaml-cpp re-emits its node of the input text, not the parsed tree.
    emitter << input.yaml_cpp_node;
    benchmark::DoNotOptimize(emitter.c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.written_size));
}

void RegisterAll() {
  // Each name in kInputs registers all seven benchmarks, each reporting in milliseconds.
  for (const char* name : kInputs) {
    std::string suffix = std::string("/") + name;
    benchmark::RegisterBenchmark(("ParseYaml" + suffix).c_str(), BM_ParseYaml, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ParseYamlAndRelease" + suffix).c_str(), BM_ParseYamlAndRelease,
                                 name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LibyamlEventLoop" + suffix).c_str(), BM_LibyamlEventLoop, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("YamlCppLoad" + suffix).c_str(), BM_YamlCppLoad, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("WriteYaml" + suffix).c_str(), BM_WriteYaml, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("LibyamlEmitter" + suffix).c_str(), BM_LibyamlEmitter, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("YamlCppEmitter" + suffix).c_str(), BM_YamlCppEmitter, name)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  // Registration comes before Initialize so command-line filters can select among these runs.
  benchmark::Initialize(&argc, argv);
  // Any argument the library did not consume ends the program with status 1 before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
