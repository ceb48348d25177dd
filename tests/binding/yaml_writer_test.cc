/*
 * Checks the YAML writer and the file save built on it. WriteYaml turns a BindingProperty tree
 * into text: keys sorted, strings quoted, floats in fixed notation that reads back as the same
 * double. It returns empty text for any tree it must refuse, such as one with bad UTF-8, a NUL in
 * a key or an infinity. Results are read back through ParseYaml. The SaveYamlFile tests get a
 * fresh TempFolder each and use InjectFileWriteFault to make one step of the save fail; TearDown
 * disarms the fault.
 */
#include "binding/yaml_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "binding/file_system.h"
#include "binding/file_write_fault.h"
#include "binding/yaml_reader.h"
#include "tests/binding/temp_folder.h"
#include "tests/binding/yaml_test_values.h"

namespace Varn {
namespace {

using ::testing::StartsWith;
using namespace yaml_test;

// Type hash that ColorNames answers for. Enum() uses it by default; the "enum with names" row
// passes 7 to show that the same value under another hash stays a number.
constexpr uint32_t kColorHash = 0xC0104u;

// Enum names used only where a case asks for them: value 1 of the kColorHash type is "Green", and
// any other value or hash gets nullptr, which the writer prints as the bare number (2 gives "2",
// {1, 7} gives "1").
class ColorNames : public BindingEnumNames {
 public:
  const char* EnumValueName(BindingEnumValue value) const override {
    if (value.typeHash != kColorHash) return nullptr;
    return value.value == 1 ? "Green" : nullptr;
  }
};

// Builds an enum property whose hash defaults to kColorHash, so ColorNames can name it.
BindingProperty Enum(int32_t value, uint32_t hash = kColorHash) {
  BindingProperty v;
  v.SetEnum({value, hash});
  return v;
}

// Builds a blob property; the writer prints it as quoted base64, so {'h','i','!'} becomes "aGkh"
// and an empty blob "".
BindingProperty Blob(std::vector<uint8_t> bytes) {
  BindingProperty v;
  v.SetBlob(std::move(bytes));
  return v;
}

// One exact-output row. line_break, explicit_start and with_names feed WriteYaml's later
// arguments; the defaults (LF, no "---", no names) serve most rows.
struct WriteCase {
  std::string name;
  BindingProperty value;
  std::string expected;
  std::string line_break = "\n";
  bool explicit_start = false;
  bool with_names = false;
};

TEST(YamlWriterTest, WritesExactBytes) {
  // "%f" prints every digit of the largest doubles.
  char huge[400];
  // kHuge is the %f text of 1e300, so the "largest floats whole" row can expect every integer
  // digit without spelling them out.
  std::snprintf(huge, sizeof huge, "%f", 1e300);
  const std::string kHuge = huge;
  // Rows show several rules. Keys come out sorted (b is given first, a is printed first), and a
  // break text other than LF, CR LF or CR falls back to LF. Nested mappings indent by four, and a
  // mapping inside a sequence starts after "-   " to line up with that indent. For 0.1 + 0.2, "%f"
  // would give 0.300000, which reads back as 0.3, so the writer prints 0.30000000000000004. 5e-324
  // needs "0." followed by 323 zeros and a 5.
  const std::vector<WriteCase> cases = {
      {"empty", Empty(), ""},
      {"keys sorted, CR LF, floats %f, strings quoted",
       Map({{"b", Str("x")}, {"a", Seq({Bool(true), Float(2.5)})}}),
       "a:\r\n- true\r\n- 2.500000\r\nb: \"x\"\r\n", "\r\n"},
      {"CR", Map({{"a", Unsigned(1)}, {"b", Signed(-2)}}), "a: 1\rb: -2\r", "\r"},
      {"other break texts keep LF", Map({{"a", Unsigned(1)}}), "a: 1\n", "--"},
      {"explicit start", Map({{"a", Unsigned(1)}}), "---\na: 1\n", "\n", true},
      {"nested mappings indent by 4", Map({{"a", Map({{"b", Map({{"c", Unsigned(1)}})}})}}),
       "a:\n    b:\n        c: 1\n"},
      {"sequence of mappings", Seq({Map({{"a", Unsigned(1)}, {"b", Unsigned(2)}}), Seq({})}),
       "-   a: 1\n    b: 2\n- []\n"},
      {"empty containers and members",
       Map({{"a", Seq({})}, {"b", Map({})}, {"c", Empty()}, {"d", Str("")}}),
       "a: []\nb: {}\nc: null\nd: \"\"\n"},
      {"integers", Seq({Signed(INT64_MIN), Unsigned(UINT64_MAX), Signed(0)}),
       "- -9223372036854775808\n- 18446744073709551615\n- 0\n"},
      {"floats in fixed notation",
       Seq({Float(2.0), Float(-0.5), Float(1e-7), Float(1e20), Float(-0.0)}),
       "- 2.000000\n- -0.500000\n- 0.0000001\n- 100000000000000000000.000000\n- -0.000000\n"},
      {"floats six decimals would change take the shortest fixed text that reads back",
       Seq({Float(0.123456789), Float(0.1 + 0.2), Float(-1e-7), Float(1.0000001),
            Float(123456.7890123), Float(5e-324)}),
       "- 0.123456789\n- 0.30000000000000004\n- -0.0000001\n- 1.0000001\n- 123456.7890123\n- 0." +
           std::string(323, '0') + "5\n"},
      {"the largest floats whole", Seq({Float(1e300)}), "- " + kHuge + "\n"},
      {"strings that look like other kinds stay strings",
       Map({{"a", Str("1")}, {"b", Str("yes")}, {"c", Str("~")}, {"d", Str("line\nnext")}}),
       "a: \"1\"\nb: \"yes\"\nc: \"~\"\nd: \"line\\nnext\"\n"},
      {"keys are plain where possible",
       Map({{"", Unsigned(1)}, {"1", Unsigned(2)}, {"a b", Unsigned(3)}, {"x: y", Unsigned(4)}}),
       "'': 1\n1: 2\na b: 3\n'x: y': 4\n"},
      {"blob as base64", Map({{"a", Blob({'h', 'i', '!'})}, {"b", Blob({})}}),
       "a: \"aGkh\"\nb: \"\"\n"},
      {"enum without names", Seq({Enum(1), Enum(-3)}), "- 1\n- -3\n"},
      {"enum with names", Seq({Enum(1), Enum(2), Enum(1, 7)}), "- \"Green\"\n- 2\n- 1\n", "\n",
       false, true},
      {"bool and root scalar", Bool(false), "false\n"},
  };
  // Passed only to rows with with_names; the others get nullptr, so their enums print as numbers.
  ColorNames names;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row is checked even after one fails; SCOPED_TRACE names the failing row.
    EXPECT_EQ(WriteYaml(c.value, c.with_names ? &names : nullptr, c.line_break, c.explicit_start),
              c.expected);
  }
}

// Every double that "%f" keeps is written as "%f" writes it; every other one in the shortest
// fixed-notation text that reads back as that double.
TEST(YamlWriterTest, FloatsReadBackAsTheSameDouble) {
  // The fixed seed makes the 24000 values (six per round) the same on every run.
  std::mt19937_64 random(12);
  std::vector<double> values;
  for (int i = 0; i < 4000; ++i) {
    // Every magnitude, and texts of up to six decimals, which "%f" keeps.
    values.push_back(std::bit_cast<double>(random()));
    // Whole millionths below 2000 (e.g. 1234567890 gives 1234.56789), values that mostly take the
    // "%f" branch below.
    values.push_back(static_cast<double>(static_cast<int64_t>(random() % 2000000000)) / 1e6);
    // Integers below a million scaled by 2^0 down to 2^-59: exact binary fractions, many with more
    // decimals than "%f" keeps.
    values.push_back(std::ldexp(static_cast<double>(random() % 1000000), -(int)(random() % 60)));
    // Around 2^33, where doubles become sparser than six decimals, and around powers of ten.
    const double around[] = {8589934592.0, 10.0, 1e-6, 1.0, 1e9};
    const double base = around[random() % std::size(around)];
    // One to 64 ulps below the base: nextafter steps one ulp toward zero, then up to 63 more steps
    // of 2^(ilogb(base) - 52), the ulp at that exponent (2^-52 for base 1.0).
    values.push_back(std::nextafter(base, 0.0) -
                     static_cast<double>(random() % 64) * std::ldexp(1.0, std::ilogb(base) - 52));
    // Zero to 63 ulps above the base; zero gives the base itself.
    values.push_back(base +
                     static_cast<double>(random() % 64) * std::ldexp(1.0, std::ilogb(base) - 52));
    // The base plus an offset in [-0.1, 0.1) in steps of 1e-7, so values crowd six- and
    // seven-decimal boundaries.
    values.push_back(base + static_cast<double>(random() % 2000000) * 1e-7 - 0.1);
  }
  for (double value : values) {
    // Infinities make the whole write fail, and NaN prints as "nan", so neither fits these checks;
    // their own test covers them.
    if (!std::isfinite(value)) continue;
    char percent_f[400];
    std::snprintf(percent_f, sizeof percent_f, "%f", value);
    const std::string text = WriteYaml(Float(value));
    ASSERT_FALSE(text.empty());
    // ASSERT_FALSE above ensures size() - 1 does not wrap.
    const std::string written = text.substr(0, text.size() - 1);  // the line break
    SCOPED_TRACE(written);
    // When the six-decimal text already reads back, the writer must print exactly that text.
    if (std::strtod(percent_f, nullptr) == value) {
      EXPECT_EQ(written, percent_f);
      continue;
    }
    // Otherwise the text must stay in fixed notation, read back exactly, and be minimal, as
    // checked next.
    EXPECT_EQ(written.find_first_of("eE"), std::string::npos);
    EXPECT_EQ(std::strtod(written.c_str(), nullptr), value);
    // No text with fewer decimals reads back.
    const size_t decimals = written.size() - written.find('.') - 1;
    char shorter[400];
    std::snprintf(shorter, sizeof shorter, "%.*f", static_cast<int>(decimals) - 1, value);
    EXPECT_NE(std::strtod(shorter, nullptr), value);
    const BindingResult back = ParseYaml(text);
    ASSERT_TRUE(back.IsOk()) << back.ErrorMessage();
    // 0.5 is kept by "%f" and so never reaches this branch; a wrongly typed parse that falls back
    // to it cannot pass by accident.
    EXPECT_EQ(back.value.GetFloat(0.5), value);
  }
}

// A string the readers would refuse (ill-formed UTF-8, a surrogate, a code point past U+10FFFF)
// writes no text at all, rather than an escape that no reader accepts or a cut document.
TEST(YamlWriterTest, TextThatIsNotUtf8GivesNoText) {
  const std::string bad[] = {
      "\xff\xfe",         "\xc3",     "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80",
      "\xf7\xbf\xbf\xbf", "\xc0\x80", "ok\xe2\x82"};
  // Each refused string is tried as a later map value, as a key, and deep inside a sequence within
  // a map within a sequence. Every time the output is empty, even with the valid member "a" before
  // it.
  for (const std::string& text : bad) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(WriteYaml(Map({{"a", Str("ok")}, {"b", Str(text)}})), "");
    EXPECT_EQ(WriteYaml(Map({{text, Str("ok")}})), "");
    EXPECT_EQ(WriteYaml(Seq({Map({{"k", Seq({Str(text)})}})})), "");
  }
  // The reader refuses a key with a NUL, so it is not written either; a string may hold one.
  EXPECT_EQ(WriteYaml(Map({{std::string_view("k\0a", 3), Str("v")}})), "");
  // A NUL in a value is printed as the escape \0 inside double quotes.
  EXPECT_EQ(WriteYaml(Map({{"k", Str(std::string_view("v\0", 2))}})), "k: \"v\\0\"\n");
  // The largest code point and the ones around the surrogates are fine.
  const std::string good = "\xf4\x8f\xbf\xbf \xed\x9f\xbf \xee\x80\x80";
  // The same text is used as key and value, so both positions are shown to accept these code
  // points.
  const BindingResult back = ParseYaml(WriteYaml(Map({{good, Str(good)}})));
  ASSERT_TRUE(back.IsOk()) << back.ErrorMessage();
  EXPECT_EQ(back.value.Find(good).GetString(), good);
}

// An infinity would be saved as "inf" and read back as a string: the writer refuses the tree.
// NaN reads back as NaN.
TEST(YamlWriterTest, InfinitiesGiveNoText) {
  // Infinity of either sign, nested after a finite member, still empties the whole output.
  for (const double infinity : {HUGE_VAL, -HUGE_VAL}) {
    EXPECT_EQ(WriteYaml(Map({{"a", Float(1.5)}, {"b", Seq({Float(infinity)})}})), "");
  }
  // NaN is printed as bare nan and parses back as a NaN float. isnan is needed because NaN never
  // compares equal, and the fallback 0 is not NaN.
  const std::string nan_text = WriteYaml(Map({{"k", Float(std::nan(""))}}));
  EXPECT_EQ(nan_text, "k: nan\n");
  const BindingResult back = ParseYaml(nan_text);
  ASSERT_TRUE(back.IsOk()) << back.ErrorMessage();
  EXPECT_TRUE(std::isnan(back.value.Find("k").GetFloat(0)));
}

// What each kind reads back as after a write.
TEST(YamlWriterTest, RoundTripsEveryKind) {
  // Pairs of written value and what ParseYaml returns. Signed values at or above zero come back
  // unsigned, and Float(2.0), printed as 2.000000, comes back as Unsigned(2). A blob comes back as
  // its base64 string and a named enum as its name, while an unnamed enum comes back as a number.
  // 2^53 + 1 shows that large integers do not pass through a double.
  const std::vector<std::pair<BindingProperty, BindingProperty>> cases = {
      {Bool(true), Bool(true)},
      {Signed(-5), Signed(-5)},
      {Signed(5), Unsigned(5)},
      {Signed(INT64_MIN), Signed(INT64_MIN)},
      {Unsigned(UINT64_MAX), Unsigned(UINT64_MAX)},
      {Unsigned(9007199254740993ull), Unsigned(9007199254740993ull)},
      {Float(2.0), Unsigned(2)},
      {Float(1.25), Float(1.25)},
      {Float(-1e300), Float(-1e300)},
      {Float(1e300), Float(1e300)},
      {Str("text"), Str("text")},
      {Str("123"), Str("123")},
      {Str("null"), Str("null")},
      {Str(""), Str("")},
      {Str("quote \" back \\ tab \t é ✓"), Str("quote \" back \\ tab \t é ✓")},
      {Str(std::string("nul\0byte", 8)), Str(std::string("nul\0byte", 8))},
      {Blob({0, 1, 2, 250}), Str("AAEC+g==")},
      {Enum(1), Str("Green")},
      {Enum(4), Unsigned(4)},
      {Seq({Empty(), Unsigned(1)}), Seq({Empty(), Unsigned(1)})},
      {Map({{"", Str("empty key")}, {"k: v", Seq({})}, {"m", Map({})}, {"é", Empty()}}),
       Map({{"", Str("empty key")}, {"k: v", Seq({})}, {"m", Map({})}, {"é", Empty()}})},
      {Map({{"deep", Seq({Map({{"a", Seq({Seq({Str("x")})})}})})}}),
       Map({{"deep", Seq({Map({{"a", Seq({Seq({Str("x")})})}})})}})},
  };
  ColorNames names;
  for (const auto& [value, expected] : cases) {
    // Each value sits under key v, with names and CR LF, so every kind is also tested as a mapping
    // member with the two-byte break.
    std::string text = WriteYaml(Map({{"v", value}}), &names, "\r\n");
    SCOPED_TRACE(text);
    BindingResult back = ParseYaml(text);
    ASSERT_TRUE(back.IsOk()) << back.ErrorMessage();
    // Comparing the Show texts first gives a readable failure; the == check then compares the
    // values themselves.
    EXPECT_EQ(Show(back.value.Find("v")), Show(expected));
    EXPECT_TRUE(back.value.Find("v") == expected);
  }
}

class SaveYamlFileTest : public ::testing::Test {
 protected:
  // Disarms any injected fault even when a test stops early, so later tests write normally.
  void TearDown() override { InjectFileWriteFault(FileWriteStep::kNone); }
  // A fresh folder per test; EntryCount checks that no temporary file is left behind.
  TempFolder folder_;
};

TEST_F(SaveYamlFileTest, WritesTheTextAndReplacesTheOldFile) {
  std::string path = folder_.File("prefs.yaml");
  // The old text is longer than the new one, so a leftover tail would show in the read below.
  TempFolder::Write(path, "old: contents that are longer than the new ones\n");
  BindingProperty value = Map({{"cat", Map({{"schemaVersion", Signed(1)}})}});
  ASSERT_TRUE(SaveYamlFile(path, value, nullptr, "\r\n").IsOk());
  EXPECT_EQ(TempFolder::Read(path), "cat:\r\n    schemaVersion: 1\r\n");
  // One entry: only the target file, nothing left over from the save.
  EXPECT_EQ(folder_.EntryCount(), 1u);
}

TEST_F(SaveYamlFileTest, EmptyValueWritesNothing) {
  std::string path = folder_.File("prefs.yaml");
  // An empty property is refused before any file is created.
  FileStatus status = SaveYamlFile(path, BindingProperty());
  EXPECT_FALSE(status.IsOk());
  EXPECT_EQ(status.Message(), "Failed to serialize BindingProperty.");
  EXPECT_FALSE(IsExistingFile(path));
  EXPECT_EQ(folder_.EntryCount(), 0u);
}

TEST_F(SaveYamlFileTest, MissingFolderCannotBeOpened) {
  // Missing folders are not created, so opening fails.
  std::string path = folder_.File("no/such/prefs.yaml");
  FileStatus status = SaveYamlFile(path, Map({{"a", Unsigned(1)}}));
  EXPECT_EQ(status.Message(), "Couldn't open file: " + path);
}

// A save that fails at any step leaves the old file as it was and no temporary file behind.
TEST_F(SaveYamlFileTest, FailureHalfWayKeepsTheOldFile) {
  struct Case {
    FileWriteStep step;
    std::string message_start;
  };
  std::string path = folder_.File("prefs.yaml");
  const std::vector<Case> cases = {
      {FileWriteStep::kOpen, "Couldn't open file: " + path},
      {FileWriteStep::kWrite, "Couldn't write file: " + path + " (No space left on device)"},
      {FileWriteStep::kSync, "Couldn't sync file: " + path},
      {FileWriteStep::kClose, "Couldn't close file: " + path},
      {FileWriteStep::kRename, "Couldn't replace file: " + path},
  };
  const std::string kOld = "old: 1\n";
  BindingProperty value = Map({{"new", Str(std::string(100000, 'x'))}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message_start);
    // The old contents are rewritten each round, so every case starts from the same file.
    TempFolder::Write(path, kOld);
    // Armed just before the save and disarmed just after, so only this one call fails.
    InjectFileWriteFault(c.step);
    FileStatus status = SaveYamlFile(path, value);
    InjectFileWriteFault(FileWriteStep::kNone);
    EXPECT_FALSE(status.IsOk());
    EXPECT_THAT(status.Message(), StartsWith(c.message_start));
    EXPECT_EQ(TempFolder::Read(path), kOld);
    // Still one entry: the failed save removed whatever it had created.
    EXPECT_EQ(folder_.EntryCount(), 1u);
  }
}

// When only the folder sync fails, the new file is in place and readers see it: the save
// succeeded, and the doubt about its durability comes back as a warning for the log.
TEST_F(SaveYamlFileTest, FolderSyncFailureIsASuccessWithAWarning) {
  std::string path = folder_.File("prefs.yaml");
  TempFolder::Write(path, "old: 1\n");
  InjectFileWriteFault(FileWriteStep::kFolderSync);
  FileStatus status = SaveYamlFile(path, Map({{"a", Unsigned(1)}}));
  // The rename already took place, so the status is OK with no message, and the folder-sync doubt
  // is carried only in Warning.
  EXPECT_TRUE(status.IsOk());
  EXPECT_EQ(status.Message(), "");
  EXPECT_EQ(status.Warning(),
            "Couldn't sync the folder of file: " + path + " (Input/output error)");
  EXPECT_EQ(TempFolder::Read(path), "a: 1\n");
  EXPECT_EQ(folder_.EntryCount(), 1u);

  InjectFileWriteFault(FileWriteStep::kNone);
  // With the fault disarmed, a second save carries no leftover warning.
  FileStatus clean = SaveYamlFile(path, Map({{"a", Unsigned(2)}}));
  EXPECT_TRUE(clean.IsOk());
  EXPECT_EQ(clean.Warning(), "");
}

// A tree holding a string the file could not keep is refused before the old file is touched.
TEST_F(SaveYamlFileTest, TextThatIsNotUtf8KeepsTheOldFile) {
  std::string path = folder_.File("prefs.yaml");
  TempFolder::Write(path, "old: 1\n");
  // Refused at serialization with the same message as an empty value; the old file keeps its bytes
  // and no other entry appears.
  FileStatus status = SaveYamlFile(path, Map({{"cat", Map({{"data", Str("\xed\xb0\x80")}})}}));
  EXPECT_FALSE(status.IsOk());
  EXPECT_EQ(status.Message(), "Failed to serialize BindingProperty.");
  EXPECT_EQ(TempFolder::Read(path), "old: 1\n");
  EXPECT_EQ(folder_.EntryCount(), 1u);
}

}  // namespace
}  // namespace Varn
