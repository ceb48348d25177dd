// zek-prefs run as a process, the way people use it: arguments, standard input, output streams
// and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binding/json_reader.h"
#include "binding/yaml_reader.h"
#include "binding/yaml_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/fresh_folder.h"

namespace Varn {
namespace {

using Testing::ProcessRun;

// Binary mode writes the bytes unchanged, so "\n" never turns into "\r\n" on Windows; the CRLF and
// MessagePack cases depend on that.
void WriteFile(const std::filesystem::path& path, std::string_view contents) {
  std::ofstream file(path, std::ios::binary);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// Each test gets its own fresh folder under the system temp directory. Its input files are written
// there, the folder is passed to every run of the tool, and TearDown removes it with everything in
// it.
class ZekPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir =
        Testing::MakeFreshFolder(std::filesystem::temp_directory_path().string(), "zek-prefs");
    // MakeFreshFolder returns "" when it fails. A fatal failure in SetUp keeps the test body from
    // running, so no case writes files against an empty folder.
    ASSERT_FALSE(dir.empty());
    dir_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file in the test's folder; returns its path.
  std::string File(const std::string& name, std::string_view contents) {
    // `name` is joined onto the folder with path's operator/, so callers pass plain file names; an
    // absolute name would replace the folder.
    const std::filesystem::path path = dir_ / name;
    WriteFile(path, contents);
    return path.string();
  }

  // The tool is the built binary at ZEK_PREFS_PATH. `input` is its standard input, and the test
  // folder is passed along. The returned run carries the tool's standard output, standard error
  // and exit status, which the cases compare.
  ProcessRun Prefs(std::vector<std::string> args, std::string_view input = "") {
    return Testing::RunProcess(ZEK_PREFS_PATH, args, input, dir_.string());
  }

  std::filesystem::path dir_;
};

// Two categories, each with an integer schemaVersion and a "data" mapping, so check reports it
// with no warning.
constexpr std::string_view kGood =
    "audio:\n    schemaVersion: 3\n    data:\n        volume: 0.5\n"
    "hud:\n    schemaVersion: 1\n    data:\n        scale: 2\n";

// check writes every report to standard output, even for a file that fails, and leaves standard
// error empty. The status is 1 when any file fails to load or is missing. Warnings alone leave it
// at 0.
TEST_F(ZekPrefsTest, CheckReportsEachFile) {
  const std::string good = File("good.yaml", kGood);
  // The flow sequence and the flow mapping are never closed, so loading must fail.
  const std::string broken = File("broken.yaml", "a: [1, 2\nb: {\n");
  // "audio" lacks "data" and draws the warning. "hud" has a "data" of 1, which is not a mapping,
  // and draws none, so only a missing member is reported.
  const std::string no_data = File(
      "nodata.yaml", "audio:\n    schemaVersion: 3\nhud:\n    schemaVersion: 1\n    data: 1\n");
  // The quoted "3" is a string, not an integer.
  const std::string bad_version =
      File("version.yaml", "audio:\n    schemaVersion: \"3\"\n    data: {}\n");
  const std::string not_mapping = File("list.yaml", "- 1\n- 2\n");
  const std::string empty = File("empty.yaml", "");
  const std::string missing = (dir_ / "missing.yaml").string();
  // The exact message the plugin's loader gives for the broken file.
  const std::string broken_error = LoadYamlFile(broken).ErrorMessage();
  // If the message were empty, the broken case could pass by matching an empty report; this check
  // rules that out.
  ASSERT_FALSE(broken_error.empty());

  struct Case {
    std::vector<std::string> files;
    std::string out;
    int status;
  };
  // The empty file reads as 0 categories with no warning, while a top-level list also gives 0
  // categories but warns. In the last case the good file is still reported after the broken one,
  // in argument order, yet the status stays 1.
  const Case cases[] = {
      {{good}, good + ": ok, 2 categories\n", 0},
      {{broken}, broken + ": " + broken_error + "\n", 1},
      {{no_data},
       no_data + ": ok, 2 categories\n" + no_data +
           ": warning: category \"audio\" has no \"data\" member; the plugin keeps it but never "
           "announces it\n",
       0},
      {{bad_version},
       bad_version + ": ok, 1 categories\n" + bad_version +
           ": warning: category \"audio\" has a \"schemaVersion\" that is not an integer; the "
           "plugin reads it as 0\n",
       0},
      {{not_mapping},
       not_mapping + ": ok, 0 categories\n" + not_mapping +
           ": warning: the file does not hold a mapping of categories; the plugin reads every "
           "category as empty and replaces the file on the first change\n",
       0},
      {{empty}, empty + ": ok, 0 categories\n", 0},
      {{missing}, missing + ": no such file; the plugin reads every category of it as empty\n", 1},
      {{broken, good}, broken + ": " + broken_error + "\n" + good + ": ok, 2 categories\n", 1},
  };
  for (const auto& c : cases) {
    // The first file's path labels any failure, since each case differs in it.
    SCOPED_TRACE(c.files.front());
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const ProcessRun run = Prefs(args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
  }
}

TEST_F(ZekPrefsTest, ConvertWritesYamlAsThePluginSaves) {
  const std::string json = R"({"hud":{"schemaVersion":1,"data":{"scale":2.5,"name":"x"}}})";
  const std::string json_file = File("prefs.json", json);
  const BindingResult value = ParseJson(json);
  ASSERT_TRUE(value.IsOk());
  // The expected output comes from the same writer the plugin uses, once for each line ending.
  const std::string lf = WriteYaml(value.value, nullptr, "\n", false);
  const std::string crlf = WriteYaml(value.value, nullptr, "\r\n", false);
  // This makes sure the two expectations really differ, so the --crlf run cannot pass by matching
  // the LF output.
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);

  ProcessRun run = Prefs({"convert", json_file});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, lf);
  run = Prefs({"convert", "--crlf", json_file});
  EXPECT_EQ(run.out, crlf);
  // With no file argument the tool reads standard input.
  run = Prefs({"convert", "--to", "yaml"}, json);  // standard input defaults to JSON
  EXPECT_EQ(run.out, lf);
  // What the tool writes, the plugin's loader reads back to the same value.
  const std::string saved = File("saved.yaml", crlf);
  const BindingResult loaded = LoadYamlFile(saved);
  ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorMessage();
  // The round trip is compared through the tool's own JSON output of both files, so it ignores
  // YAML layout and compares only values.
  EXPECT_EQ(Prefs({"convert", "--to", "json", saved}).out,
            Prefs({"convert", "--to", "json", json_file}).out);
}

// A file as deep as the plugin saves and loads (the deepest body, two levels down) converts too.
TEST_F(ZekPrefsTest, ConvertTakesFilesAsDeepAsThePluginLoads) {
  // Nested flow sequences kMaxYamlFileDepth deep; a depth of 3 would give "[[[]]]". The loader
  // accepting it first makes the tool's run a test of the same depth limit.
  const std::string deep =
      File("deep.yaml", std::string(kMaxYamlFileDepth, '[') + std::string(kMaxYamlFileDepth, ']'));
  const BindingResult loaded = LoadYamlFile(deep);
  ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorMessage();
  const ProcessRun run = Prefs({"convert", "--to", "yaml", deep});
  EXPECT_EQ(run.status, 0) << run.err;
  // With its defaults, WriteYaml matches what convert prints for --to yaml.
  EXPECT_EQ(run.out, WriteYaml(loaded.value));
}

TEST_F(ZekPrefsTest, ConvertRendersJsonFromEachFormat) {
  // JSON output is indented by two spaces and ends with a newline.
  const std::string kObject = "{\n  \"a\": {\n    \"b\": [\n      1,\n      \"x\"\n    ]\n  }\n}\n";
  // {"a": {"b": [1, "x"]}} as MessagePack.
  const std::string msgpack(
      "\x81\xa1"
      "a\x81\xa1"
      "b\x92\x01\xa1x",
      10);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // The input format comes from --from first, then from the extension (.yaml, .yml, .msgpack), and
  // otherwise JSON. "-" reads standard input. In "flag beats extension", q.yaml is read as JSON
  // and its 2.0 stays "2.0". A MessagePack binary value becomes a base64 string. Empty standard
  // input converts to null.
  const Case cases[] = {
      {"yaml by extension", {"--to", "json", File("p.yaml", "a:\n    b: [1, x]\n")}, "", kObject},
      {"yml by extension", {"--to", "json", File("p.yml", "a: {b: [1, x]}\n")}, "", kObject},
      {"msgpack by extension", {"--to", "json", File("p.msgpack", msgpack)}, "", kObject},
      {"msgpack from stdin", {"--from", "msgpack", "--to", "json", "-"}, msgpack, kObject},
      {"json by default", {"--to", "json", File("p.txt", R"({"a":{"b":[1,"x"]}})")}, "", kObject},
      {"flag beats extension",
       {"--from", "json", "--to", "json", File("q.yaml", "[2.0]")},
       "",
       "[\n  2.0\n]\n"},
      {"blob as base64",
       {"--from", "msgpack", "--to", "json"},
       std::string("\xc4\x02\x01\x02", 4),
       "\"AQI=\"\n"},
      {"crlf", {"--to", "json", "--crlf"}, "[1]", "[\r\n  1\r\n]\r\n"},
      {"null", {"--to", "json"}, "", "null\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessRun run = Prefs(args, c.input);
    // The error text is printed only when the status check fails.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// Every decode failure exits with status 1, prints nothing on standard output, and sends the
// decoder's message to standard error exactly. The MessagePack messages give byte positions, while
// the JSON message gives an offset.
TEST_F(ZekPrefsTest, ConvertReportsDecodeErrors) {
  const std::string missing = (dir_ / "missing.json").string();
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    std::string err;
  };
  // The JSON case needs no --from, since JSON is the default for standard input. The missing
  // file's .json name picks JSON too, so opening the file is what fails.
  const Case cases[] = {
      {"json",
       {},
       "{\"a\" 1}",
       "Error: Missing a colon after a name of object member. at offset 5.\n"},
      {"msgpack",
       {"--from", "msgpack"},
       "\x81\x01\x02",
       "Invalid MessagePack data at position 2. Map keys must be strings.\n"},
      {"msgpack extra bytes",
       {"--from", "msgpack"},
       "\x01\x02",
       "Invalid MessagePack data. Extra data found at position 1.\n"},
      {"msgpack cut short",
       {"--from", "msgpack"},
       "\x93\x01",
       "Invalid MessagePack data. The input ends inside a container at position 2.\n"},
      {"missing file", {missing}, "", "Couldn't open file: " + missing + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessRun run = Prefs(args, c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

// --help prints usage on standard output with status 0. Usage errors go to standard error with
// status 2. Only the start of each stream is compared, so text after it may change.
TEST_F(ZekPrefsTest, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_starts;
    std::string err_starts;
  };
  // msgpack works for --from but is refused for --to. A second input file is a usage error, not a
  // decode error.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: zek-prefs COMMAND", ""},
      {{"check", "--help"}, 0, "Usage: zek-prefs check FILE...", ""},
      {{"convert", "--help"}, 0, "Usage: zek-prefs convert [--from", ""},
      {{}, 2, "", "Usage: zek-prefs COMMAND"},
      {{"frobnicate"}, 2, "", "zek-prefs: unknown command \"frobnicate\""},
      {{"check"}, 2, "", "zek-prefs check: no file given"},
      {{"convert", "--to", "xml"}, 2, "", "zek-prefs convert: unknown format for --to: xml"},
      {{"convert", "--to", "msgpack"}, 2, "", "zek-prefs convert: unknown format for --to"},
      {{"convert", "--from"}, 2, "", "zek-prefs convert: --from needs a format"},
      {{"convert", "--pretty"}, 2, "", "zek-prefs convert: unknown option: --pretty"},
      {{"convert", "a.json", "b.json"}, 2, "", "zek-prefs convert: only one input file"},
  };
  for (const auto& c : cases) {
    // An empty argument list labels the trace "(none)".
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const ProcessRun run = Prefs(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.out.starts_with(c.out_starts)) << run.out;
    EXPECT_TRUE(run.err.starts_with(c.err_starts)) << run.err;
    // When usage goes to standard error, standard output must stay entirely empty, not just start
    // with "".
    if (c.out_starts.empty()) {
      EXPECT_EQ(run.out, "");
    }
  }
}

}  // namespace
}  // namespace Varn
