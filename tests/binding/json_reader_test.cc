#include "binding/json_reader.h"

// clang-format off
#include "binding/rapidjson_simd.h"  // the library's scanning, so both readers are the same code
// clang-format on
#include <gtest/gtest.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/binding/value_text.h"

namespace Varn {
namespace {

struct ValueCase {
  std::string input;
  std::string expected;  // ValueText of the result
};

TEST(JsonReaderTest, MapsJsonToKinds) {
  const ValueCase cases[] = {
      {"", "null"},
      {" \t\r\n", "null"},
      {"null", "null"},
      {"true", "true"},
      {"[false]", "[false]"},
      {"5", "u5"},
      {"-5", "s-5"},
      {"-0", "s0"},
      {"5.0", "f5"},
      {"1e2", "f100"},
      {"-1.5e-3", "f-0.0015"},
      {"4294967296", "u4294967296"},
      {"-2147483649", "s-2147483649"},
      {"18446744073709551615", "u18446744073709551615"},
      {"-9223372036854775808", "s-9223372036854775808"},
      // Beyond the 64-bit ranges an integer is a double.
      {"18446744073709551616", "f18446744073709551616"},
      {"-9223372036854775809", "f-9223372036854775808"},
      {"\"text\"", "\"text\""},
      {"\"\\u00e9\\n\\\"\"", "\"\xc3\xa9\n\"\""},
      {"\"\\ud83d\\ude00\"", "\"\xf0\x9f\x98\x80\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[null, 1]", "[null,u1]"},
      {"[[], [[]], {}]", "[[],[[]],{}]"},
      {" { \"b\" : 1 , \"a\" : [ 2 ] } ", "{a:[u2],b:u1}"},
      {"{\"B\":1,\"a\":2,\"b\":3}", "{B:u1,a:u2,b:u3}"},
      {"{\"\":1}", "{:u1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const BindingResult result = ParseJson(c.input);
    ASSERT_TRUE(result.IsOk()) << result.ErrorMessage();
    EXPECT_EQ(ValueText(result.value), c.expected);
  }
}

// A key that occurs twice addresses the same member.
TEST(JsonReaderTest, RepeatedKeysMergeIntoOneMember) {
  const ValueCase cases[] = {
      {R"({"a":1,"a":2})", "{a:u2}"},
      {R"({"a":{"x":1},"a":{"y":2}})", "{a:{x:u1,y:u2}}"},
      {R"({"a":{"x":1},"a":{"x":3}})", "{a:{x:u3}}"},
      {R"({"a":[1],"a":[2,3]})", "{a:[u1,u2,u3]}"},
      {R"({"a":[1],"a":"s"})", "{a:\"s\"}"},
      {R"({"a":1,"a":[2]})", "{a:[u2]}"},
      {R"({"a":1,"a":null})", "{a:null}"},
      {R"([{"a":1,"b":2,"a":3}])", "[{a:u3,b:u2}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const BindingResult result = ParseJson(c.input);
    ASSERT_TRUE(result.IsOk()) << result.ErrorMessage();
    EXPECT_EQ(ValueText(result.value), c.expected);
  }
}

// The text ends at its first NUL byte, whichever overload carries it.
// A body is as long as its length says: a NUL byte does not end it early, so nothing after one
// is silently dropped. Only the C-string overload stops at its NUL.
TEST(JsonReaderTest, ReadsTheWholeLength) {
  const std::string kRoot =
      "Error: The document root must not be followed by other values. at offset ";
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {std::string("{\"schemaVersion\": 1, \"data\": {\"k\": 2}}\0garbage", 46), kRoot + "38."},
      {std::string("[1]\0", 4), kRoot + "3."},
      {std::string("[1] \0 ", 6), kRoot + "4."},
      {std::string("\0[", 2), "Error: Invalid value. at offset 0."},
      {std::string(" \0", 2), "Error: Invalid value. at offset 1."},
      {std::string("[1,\0 2]", 7), "Error: Invalid value. at offset 3."},
      {std::string("{\"a\"\0: 1}", 9),
       "Error: Missing a colon after a name of object member. at offset 4."},
      {std::string("[\"a\0b\"]", 7),
       "Error: Missing a closing quotation mark in string. at offset 3."},
      {std::string("[12\0"
                   "3]",
                   6),
       "Error: Missing a comma or ']' after an array element. at offset 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(ParseJson(c.input).ErrorMessage(), c.message);
    EXPECT_EQ(ParseJson(std::string_view(c.input)).ErrorMessage(), c.message);
  }
  EXPECT_EQ(ValueText(ParseJson(std::string("[1]\0garbage", 11).c_str()).value), "[u1]");
  EXPECT_TRUE(ParseJson(static_cast<const char*>(nullptr)).IsOk());
  // A view that is not NUL-terminated is read up to its end and no further.
  const char buffer[] = {'[', '7', ']', ']'};
  const BindingResult view = ParseJson(std::string_view(buffer, 3));
  ASSERT_TRUE(view.IsOk()) << view.ErrorMessage();
  EXPECT_EQ(ValueText(view.value), "[u7]");
  EXPECT_TRUE(ParseJson(std::string_view()).IsOk());
}

struct ErrorCase {
  std::string input;
  std::string message;
};

TEST(JsonReaderTest, ReportsRapidJsonErrorWithOffset) {
  const ErrorCase cases[] = {
      {"[1] 2", "Error: The document root must not be followed by other values. at offset 4."},
      {"01", "Error: The document root must not be followed by other values. at offset 1."},
      {"\"abc", "Error: Missing a closing quotation mark in string. at offset 4."},
      {R"({"a" 1})", "Error: Missing a colon after a name of object member. at offset 5."},
      {R"({"a":1 "b":2})", "Error: Missing a comma or '}' after an object member. at offset 7."},
      {"[1 2]", "Error: Missing a comma or ']' after an array element. at offset 3."},
      {"{1:2}", "Error: Missing a name for object member. at offset 1."},
      {R"({"a":1,})", "Error: Missing a name for object member. at offset 7."},
      {"[1,]", "Error: Invalid value. at offset 3."},
      {"nul", "Error: Invalid value. at offset 3."},
      {"NaN", "Error: Invalid value. at offset 0."},
      {"// c\n1", "Error: Invalid value. at offset 0."},
      {"[", "Error: Invalid value. at offset 1."},
      {"{\"a\":", "Error: Invalid value. at offset 5."},
      {"[1e]", "Error: Miss exponent in number. at offset 3."},
      {"1.", "Error: Miss fraction part in number. at offset 2."},
      {"1e400", "Error: Number too big to be stored in double. at offset 0."},
      // A key with a NUL would be cut short where it crosses to the host; the offset is the
      // escape's.
      {R"({"k\u0000a": 1, "k": 2})", "Error: A key contains a NUL character. at offset 3."},
      {R"({"a": {"\\\u0000": 1}})", "Error: A key contains a NUL character. at offset 10."},
      {R"(["\x"])", "Error: Invalid escape character in string. at offset 2."},
      {R"(["\uD800"])", "Error: The surrogate pair in string is invalid. at offset 2."},
      {R"(["\u12G4"])", "Error: Incorrect hex digit after \\u escape in string. at offset 2."},
      // A first token that cannot start a value is an invalid value, not an empty document.
      {"]", "Error: Invalid value. at offset 0."},
      {" }", "Error: Invalid value. at offset 1."},
      {",", "Error: Invalid value. at offset 0."},
      {":1", "Error: Invalid value. at offset 0."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const BindingResult result = ParseJson(c.input);
    EXPECT_FALSE(result.IsOk());
    EXPECT_EQ(result.ErrorMessage(), c.message);
    // The partial tree is dropped: only the error member remains.
    EXPECT_EQ(result.value.Size(), 1u);
  }
}

// No string of a tree may hold text that is not UTF-8: it could be stored but never written
// back to a file that loads. The offset names the fault in the caller's text, also after escapes
// that the decoded text is shorter by.
TEST(JsonReaderTest, RefusesStringsThatAreNotUtf8) {
  const std::string kSurrogate = "Error: The surrogate pair in string is invalid. at offset ";
  const std::string kEncoding = "Error: Invalid encoding in string. at offset ";
  const ErrorCase cases[] = {
      {R"(["\udc00"])", kSurrogate + "2."},
      {R"(["a\n\u00e9\udfff"])", kSurrogate + "11."},
      {R"({"k\"\uDC01": 1})", kSurrogate + "5."},
      {R"(["\ud83d\ude00", "x\uDE00"])", kSurrogate + "19."},
      {"[\"\xff\"]", kEncoding + "2."},
      {"[\"\\t\\u0041\xc3\"]", kEncoding + "10."},
      {"{\"ok\": \"\xc3\xa9\", \"\xed\xa0\x80\": 1}", kEncoding + "14."},  // raw surrogate
      {"[\"\xf4\x90\x80\x80\"]", kEncoding + "2."},                        // past U+10FFFF
      {"[\"\xc0\xaf\"]", kEncoding + "2."},                                // overlong
      {"[\"abcdefghijklmnop\xe2\x82\"]", kEncoding + "18."},               // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const BindingResult result = ParseJson(c.input);
    EXPECT_EQ(result.ErrorMessage(), c.message);
  }
  const std::pair<std::string, std::string> accepted[] = {
      {R"(["\ud83d\ude00"])", "\xf0\x9f\x98\x80"},
      {"[\"\xf4\x8f\xbf\xbf\"]", "\xf4\x8f\xbf\xbf"},
      {R"(["\u0000\uFFFF"])", std::string("\0\xef\xbf\xbf", 4)},
      {"[\"caf\xc3\xa9 \xe2\x82\xac\"]", "caf\xc3\xa9 \xe2\x82\xac"},
  };
  for (const auto& [input, text] : accepted) {
    SCOPED_TRACE(input);
    const BindingResult result = ParseJson(input);
    ASSERT_TRUE(result.IsOk()) << result.ErrorMessage();
    EXPECT_EQ(result.value.At(0).GetString(), text);
  }
}

std::string Nested(const std::string& open, const std::string& close, size_t depth,
                   const std::string& inner = "") {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonReaderTest, NestingDepthIsCapped) {
  const ErrorCase cases[] = {
      {Nested("[", "]", 1001), "Maximum nesting depth of 1000 exceeded at offset 1000."},
      {Nested("{\"a\":", "}", 1001, "1"), "Maximum nesting depth of 1000 exceeded at offset 5000."},
      {Nested("[{\"k\":", "}]", 600), "Maximum nesting depth of 1000 exceeded at offset 3000."},
      {std::string(1000000, '['), "Maximum nesting depth of 1000 exceeded at offset 1000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 16));
    const BindingResult result = ParseJson(c.input);
    EXPECT_FALSE(result.IsOk());
    EXPECT_EQ(result.ErrorMessage(), c.message);
  }
  const BindingResult deepest = ParseJson(Nested("[", "]", 1000, "7"));
  ASSERT_TRUE(deepest.IsOk()) << deepest.ErrorMessage();
  const BindingProperty* value = &deepest.value;
  for (int level = 0; level < 1000; ++level) {
    ASSERT_EQ(value->GetType(), BindingPropertyType::Collection);
    value = &value->At(0);
  }
  EXPECT_EQ(value->GetUnsigned(), 7u);
}

// The public JSON parsing suite: y_ cases parse, n_ cases fail with a positioned message, i_
// cases may go either way but never crash. Where we differ from RapidJSON's own reader with the
// same flags and encoding validation, the case and the reason are listed here.
TEST(JsonReaderTest, ParsingSuite) {
  const std::map<std::string, std::string> differs_from_rapidjson = {
      {"n_single_space.json", "a blank document is an empty value"},
      {"n_structure_no_data.json", "a blank document is an empty value"},
      {"i_string_utf16BE_no_BOM.json", "both fail; RapidJSON calls a leading NUL the end"},
      {"n_multidigit_number_then_00.json", "a NUL byte does not end the text"},
      {"y_object_escaped_null_in_key.json", "a key with a NUL is refused"},
      {"n_structure_end_array.json",
       "both fail; RapidJSON's iterative reader calls a leading ']' an empty document"},
      {"n_structure_100000_opening_arrays.json", "both fail; ours at the nesting cap"},
      {"n_structure_open_array_object.json", "both fail; ours at the nesting cap"},
      {"i_object_key_lone_2nd_surrogate.json", "an escaped lone low surrogate is refused"},
      {"i_string_incomplete_surrogate_pair.json", "an escaped lone low surrogate is refused"},
      {"i_string_lone_second_surrogate.json", "an escaped lone low surrogate is refused"},
  };
  // The n_ cases that the documented rules accept.
  const std::map<std::string, std::string> accepted_n = {
      {"n_single_space.json", "a blank document is an empty value"},
      {"n_structure_no_data.json", "a blank document is an empty value"},
  };
  // The y_ cases that the documented rules refuse.
  const std::map<std::string, std::string> refused_y = {
      {"y_object_escaped_null_in_key.json", "a key with a NUL is refused"},
  };
  const std::filesystem::path folder = "../shared/testdata/json-test-suite/test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::map<std::string, std::string> differences;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    ++files;

    const BindingResult result = ParseJson(text);
    if (name[0] == 'y') {
      EXPECT_EQ(result.IsOk(), refused_y.count(name) == 0) << result.ErrorMessage();
    } else if (name[0] == 'n') {
      EXPECT_EQ(result.IsOk(), accepted_n.count(name) == 1) << result.ErrorMessage();
    }
    if (!result.IsOk()) {
      EXPECT_TRUE(result.ErrorMessage().starts_with("Error: ") ||
                  result.ErrorMessage().starts_with("Maximum nesting depth of 1000"))
          << result.ErrorMessage();
      EXPECT_NE(result.ErrorMessage().find(" at offset "), std::string::npos);
    }

    rapidjson::Reader reader;
    rapidjson::BaseReaderHandler<> ignore;
    // Zero bytes behind the text, as the library keeps them, for the vector scans' whole blocks.
    const std::string padded = text + std::string(kRapidJsonScanPadding, '\0');
    rapidjson::StringStream stream(padded.c_str());
    const rapidjson::ParseResult theirs =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
            stream, ignore);
    const std::string their_message =
        theirs ? std::string()
               : "Error: " + std::string(rapidjson::GetParseError_En(theirs.Code())) +
                     " at offset " + std::to_string(theirs.Offset()) + ".";
    if (result.ErrorMessage() != their_message) differences[name] = result.ErrorMessage();
  }
  EXPECT_GT(files, 0u);
  for (const auto& [name, message] : differences) {
    EXPECT_EQ(differs_from_rapidjson.count(name), 1u) << name << ": " << message;
  }
  for (const auto& [name, reason] : differs_from_rapidjson) {
    EXPECT_EQ(differences.count(name), 1u) << name << " no longer differs (" << reason << ")";
  }
}

}  // namespace
}  // namespace Varn
