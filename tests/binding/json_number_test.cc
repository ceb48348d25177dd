// Every JSON number reads as the value its text denotes: an integer that fits 64 bits exactly,
// any other number as the double strtod gives for the same text, and a number beyond the largest
// double as a refusal. A setting that drifts by one unit in the last place on each save and load
// is a setting that changes by itself.
#include "binding/json_number.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "binding/json_reader.h"

namespace Varn {
namespace {

constexpr std::string_view kTooBig = "Error: Number too big to be stored in double. at offset ";

bool IsIntegerText(std::string_view text) { return text.find_first_of(".eE") == text.npos; }

// The correctly rounded reading of `text`: the C library's strtod, which glibc rounds correctly.
// mingw's reads some long texts of subnormals as the smallest normal double, so there the
// reference is from_chars, the same library code that is held to glibc's strtod on Linux.
double ReferenceDouble(const std::string& text) {
#ifdef _WIN32
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc::result_out_of_range) {
    return std::strtod(text.c_str(), nullptr);
  }
  return value;
#else
  return std::strtod(text.c_str(), nullptr);
#endif
}

// The value the reader must give for `text`, a JSON number, checked against `value`: an empty
// string when they agree, else what differs.
std::string Disagreement(const std::string& text, const BindingProperty& value) {
  if (IsIntegerText(text)) {
    errno = 0;
    if (text[0] == '-') {
      const long long n = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == 0) {
        return value.GetType() == BindingPropertyType::Signed && value.GetSigned() == n
                   ? ""
                   : "not signed " + std::to_string(n);
      }
    } else {
      const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
      if (errno == 0) {
        return value.GetType() == BindingPropertyType::Unsigned && value.GetUnsigned() == n
                   ? ""
                   : "not unsigned " + std::to_string(n);
      }
    }
  }
  const double expected = ReferenceDouble(text);
  if (value.GetType() != BindingPropertyType::Float ||
      std::bit_cast<uint64_t>(value.GetFloat()) != std::bit_cast<uint64_t>(expected)) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "not float %.17g", expected);
    return shown;
  }
  return "";
}

// Reads `text` alone and checks it: the strtod value, or the refusal when strtod overflows.
void ExpectExact(const std::string& text) {
  SCOPED_TRACE(text.size() > 120 ? text.substr(0, 60) + "..." + text.substr(text.size() - 60)
                                 : text);
  const BindingResult result = ParseJson(text);
  if (!IsIntegerText(text) || text.size() > 20) {
    const double expected = ReferenceDouble(text);
    if (std::isinf(expected)) {
      EXPECT_EQ(result.ErrorMessage(), std::string(kTooBig) + "0.");
      return;
    }
  }
  ASSERT_TRUE(result.IsOk()) << result.ErrorMessage();
  EXPECT_EQ(Disagreement(text, result.value), "");
}

// The exact decimal expansion of a long double, mantissa digits without trailing zeros.
std::string ExactDecimal(long double value) {
  std::vector<char> buffer(1200);
  std::snprintf(buffer.data(), buffer.size(), "%.1100Le", value);
  std::string text(buffer.data());
  const size_t e = text.find('e');
  size_t end = e;
  while (text[end - 1] == '0') --end;
  if (text[end - 1] == '.') --end;
  return text.substr(0, end) + text.substr(e);
}

// The same decimal number with the point moved right by `shift` digits (zeros added as needed)
// and the exponent lowered to match: a long integer part that a double still holds.
std::string ShiftPoint(const std::string& scientific, int shift) {
  const size_t e = scientific.find('e');
  const bool minus = scientific[0] == '-';
  std::string digits;
  for (size_t i = minus ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  while (static_cast<int>(digits.size()) < shift + 1) digits += '0';
  std::string out = minus ? "-" : "";
  out += digits.substr(0, shift + 1);
  if (digits.size() > static_cast<size_t>(shift + 1)) out += "." + digits.substr(shift + 1);
  return out + "e" + std::to_string(exponent - shift);
}

TEST(JsonNumberTest, EdgesReadAsStrtodDoes) {
  const char* const cases[] = {
      "0",
      "-0",
      "0.0",
      "-0.0",
      "0e400",
      "-0.0e-400",
      "0.000e99999999999999999999",
      // The largest double, the text that still rounds to it, and the first that does not.
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "-1.7976931348623158e308",
      "1.7976931348623159e308",
      "1e309",
      "-1e309",
      "1e99999999999999999999",
      "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
      "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
      "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
      "365510704342711559699508093042880177904174497791",
      "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649"
      "017977587207096330286416692887910946555547851940402630657488671505820681908902000708383"
      "676273854845817711531764475730270069855571366959622842914819860834936475292719074168444"
      "365510704342711559699508093042880177904174497792",
      // The smallest subnormal, the halfway point below it and what lies just either side.
      "4.9406564584124654e-324",
      "2.4703282292062328e-324",
      "2.4703282292062327e-324",
      "-2.4703282292062328e-324",
      "1e-400",
      "-1e-400",
      "1e-99999999999999999999",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      // Halfway between 2^53 and its successor, and a hair above it.
      "9007199254740993",
      "9007199254740993.0",
      "9007199254740993.00000000000000000001",
      "9007199254740995",
      "9007199254740995e0",
      // The 64-bit bounds and one past them.
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "9223372036854775807",
      "9223372036854775808",
      "99999999999999999999",
      "-99999999999999999999",
      // An integer part a double cannot hold, brought back in range by the exponent.
      "1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "0000000000000000e-300",
      "0.1e309",
      "0.0000000000000000000000000000001e330",
      "1E+2",
      "1e-0",
      "123.456e-2",
      "0.1",
      "0.2",
      "0.30000000000000004",
      "-65.613616999999977",
      "43.420273000000009",
      "2.2250738585072012e-308",
      "4.4501477170144023e-308",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
  };
  for (const char* text : cases) ExpectExact(text);
}

// Random doubles over every finite bit pattern, each written the ways a peer may write it: the
// shortest text, seventeen digits, many digits, the exact expansion of the halfway point to its
// successor and texts a hair either side of it, and long integer parts.
TEST(JsonNumberTest, RandomDoublesReadAsStrtodDoes) {
  std::mt19937_64 random(20240611);
  const int kDoubles = 10000;
  for (int i = 0; i < kDoubles; ++i) {
    double d = std::bit_cast<double>(random());
    if (!std::isfinite(d)) continue;
    if (i % 4 == 0) d = std::ldexp(d, -1074 - std::ilogb(d) + static_cast<int>(random() % 60));
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    ExpectExact(buffer);
    std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(random() % 40), d);
    ExpectExact(buffer);
    const std::string exact = ExactDecimal(d);
    ExpectExact(exact);

    const double next = std::nextafter(d, std::signbit(d) ? -INFINITY : INFINITY);
    const long double step =
        std::isinf(next) ? std::ldexp(1.0L, 971) : next - static_cast<long double>(d);
    const std::string halfway = ExactDecimal(static_cast<long double>(d) + step / 2);
    ExpectExact(halfway);
    // A digit past the halfway point decides the rounding, however far out it is.
    const size_t e = halfway.find('e');
    const std::string mantissa = halfway.substr(0, e);
    const std::string exponent = halfway.substr(e);
    const std::string padding(800 - std::min<size_t>(mantissa.size(), 790), '0');
    ExpectExact(mantissa + (mantissa.find('.') == mantissa.npos ? "." : "") + padding + "1" +
                exponent);
    ExpectExact(mantissa + (mantissa.find('.') == mantissa.npos ? "." : "") + padding + exponent);
    ExpectExact(ShiftPoint(halfway, 400 + static_cast<int>(random() % 400)));
  }
}

// The conversion from digits in hand decides only what it decides exactly: random significands
// of every length over the whole exponent range, and the halfway points between neighbouring
// doubles that nineteen digits can write (integers from 2^53 up, some with trailing zeros moved
// into the exponent), each against strtod of the same number.
TEST(JsonNumberTest, DigitsConvertAsStrtodDoes) {
  std::mt19937_64 random(7);
  auto expect = [](uint64_t digits, int64_t exponent, bool negative) {
    double value = 0;
    if (!DecimalToDouble(digits, exponent, negative, value)) return;
    const std::string text =
        (negative ? "-" : "") + std::to_string(digits) + "e" + std::to_string(exponent);
    ASSERT_EQ(std::bit_cast<uint64_t>(value),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  };
  for (int i = 0; i < 200000; ++i) {
    uint64_t digits = 0;
    const int length = 1 + static_cast<int>(random() % 19);
    for (int k = 0; k < length; ++k) digits = digits * 10 + random() % 10;
    expect(digits, static_cast<int64_t>(random() % 700) - 370, (random() & 1) != 0);

    const int power = 53 + static_cast<int>(random() % 11);
    const uint64_t below = ((uint64_t{1} << 52) | (random() >> 12)) << (power - 52);
    const uint64_t halfway = below + (uint64_t{1} << (power - 53));
    for (uint64_t near : {halfway, halfway - 1, halfway + 1}) {
      int64_t exponent = 0;
      while (near % 10 == 0 && (random() & 1) != 0) {
        near /= 10;
        ++exponent;
      }
      expect(near, exponent, false);
    }
  }
  // What the documents hold is decided here, not handed on to the slower reading of the text.
  double value = 0;
  EXPECT_TRUE(DecimalToDouble(65613616999999977, -15, true, value));
  EXPECT_EQ(value, -65.613616999999977);
  EXPECT_TRUE(DecimalToDouble(5, -1, false, value));
  EXPECT_EQ(value, 0.5);
}

// Numbers inside documents keep their offsets in refusals and their kinds beside other values.
TEST(JsonNumberTest, NumbersInsideDocuments) {
  const BindingResult list = ParseJson("[1e-400, -0, 18446744073709551616, 1.5]");
  ASSERT_TRUE(list.IsOk()) << list.ErrorMessage();
  EXPECT_EQ(list.value.At(0).GetType(), BindingPropertyType::Float);
  EXPECT_EQ(list.value.At(0).GetFloat(1), 0.0);
  EXPECT_EQ(list.value.At(1).GetType(), BindingPropertyType::Signed);
  EXPECT_EQ(list.value.At(2).GetFloat(0), 18446744073709551616.0);
  EXPECT_EQ(ParseJson("{\"a\": [1, -1.8e308]}").ErrorMessage(), std::string(kTooBig) + "10.");
  EXPECT_EQ(ParseJson("[0, 2e308").ErrorMessage(), std::string(kTooBig) + "4.");
}

// Walks a RapidJSON document read with numbers kept as text beside the reader's tree; counts
// the numbers whose value is not what strtod makes of that text.
void CompareNumbers(const rapidjson::Value& expected, const BindingProperty& actual,
                    size_t& numbers, size_t& off) {
  if (expected.IsString() && actual.GetType() != BindingPropertyType::String) {
    ++numbers;
    const std::string text(expected.GetString(), expected.GetStringLength());
    if (!Disagreement(text, actual).empty()) ++off;
  } else if (expected.IsArray()) {
    ASSERT_EQ(actual.Size(), expected.Size());
    for (rapidjson::SizeType i = 0; i < expected.Size(); ++i) {
      CompareNumbers(expected[i], actual.At(i), numbers, off);
    }
  } else if (expected.IsObject()) {
    for (const auto& member : expected.GetObject()) {
      CompareNumbers(member.value, actual.Find(member.name.GetString()), numbers, off);
    }
  }
}

TEST(JsonNumberTest, CanadaReadsAsStrtodNumberByNumber) {
  std::ifstream file("../shared/testdata/bench/canada.json", std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  ASSERT_FALSE(text.empty());
  const BindingResult result = ParseJson(text);
  ASSERT_TRUE(result.IsOk()) << result.ErrorMessage();
  rapidjson::Document document;
  document.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str());
  ASSERT_FALSE(document.HasParseError());
  size_t numbers = 0;
  size_t off = 0;
  CompareNumbers(document, result.value, numbers, off);
  EXPECT_EQ(numbers, 111126u);
  EXPECT_EQ(off, 0u);
}

}  // namespace
}  // namespace Varn
