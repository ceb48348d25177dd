#include "binding/json_reader.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

// clang-format off
#include "binding/rapidjson_simd.h"  // must precede the RapidJSON headers
// clang-format on
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "binding/binding_tree_builder.h"
#include "binding/json_number.h"
#include "binding/message_format.h"
#include "binding/text_compare.h"
#include "binding/utf8.h"

namespace Varn {
namespace {

constexpr std::string_view kParseErrorFormat = "Error: %1 at offset %2.";
// Keys cross the host boundary as C strings: a NUL would cut the key short and could make two
// members one.
constexpr std::string_view kNulKeyText = "A key contains a NUL character.";
constexpr std::string_view kDepthErrorFormat = "Maximum nesting depth of %1 exceeded at offset %2.";

// RapidJSON's recursive parser: a level of nesting takes one frame of its value parser (under
// 200 bytes), and the handler refuses a container past kJsonMaxDepth, so hostile nesting stops
// within a few hundred kilobytes of stack. Its dispatch costs a third less than the iterative
// parser's state machine on indented documents.
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag;

// One JSON number, typed as the reader stores it.
struct JsonNumber {
  enum Kind : uint8_t { kSigned, kUnsigned, kFloat };
  Kind kind = kUnsigned;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  double f64 = 0;
};

// What ScanNumber found wrong, as RapidJSON names it, and where.
struct NumberFault {
  rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
  size_t offset = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Of the eight bytes of `word` (loaded little-endian), those that are not ASCII digits are
// non-zero, up to the first of them; bytes after it may read either way (a carry out of it).
uint64_t NonDigitBytes(uint64_t word) {
  return ((word & 0xF0F0F0F0F0F0F0F0u) |
          (((word + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) >> 4)) ^
         0x3333333333333333u;
}

// The value of eight ASCII digits loaded little-endian, the first digit the most significant:
// pairs, then quads, then the whole, each step one multiply.
uint64_t EightDigitsValue(uint64_t word) {
  constexpr uint64_t kMask = 0x000000FF000000FFu;
  constexpr uint64_t kHundredAndMillion = 100 + (uint64_t{1000000} << 32);
  constexpr uint64_t kOneAndTenThousand = 1 + (uint64_t{10000} << 32);
  word -= 0x3030303030303030u;
  word = word * 10 + (word >> 8);
  return static_cast<uint32_t>(
      (((word & kMask) * kHundredAndMillion) + (((word >> 16) & kMask) * kOneAndTenThousand)) >>
      32);
}

// The exponent's value, saturated far beyond any double's: only its size matters past that.
int64_t ReadExponent(const char* digits, const char* end) {
  int64_t exponent = 0;
  for (const char* d = digits; d < end && exponent < (int64_t{1} << 40); ++d) {
    exponent = exponent * 10 + (*d - '0');
  }
  return exponent;
}

// from_chars reports overflow and underflow alike. Out of range, a number is either at least
// 1e308 or below 1e-323 in magnitude, so the power of ten of its first non-zero digit tells them
// apart.
bool Overflows(const char* integer, const char* integer_end, const char* fraction,
               const char* fraction_end, int64_t exponent) {
  int64_t power = 0;
  if (*integer != '0') {
    power = (integer_end - integer) - 1;
  } else {
    const char* d = fraction;
    while (d < fraction_end && *d == '0') ++d;
    power = -((d - fraction) + 1);
  }
  return power + exponent >= 0;
}

// Scans the JSON number at `at` (the text is NUL-terminated) and converts it exactly: an integer
// without fraction or exponent that fits 64 bits is Unsigned, or Signed when it has a minus sign
// ("-0" too); every other number is the double nearest to its text, as strtod gives it, a number
// below the smallest subnormal being zero. A number beyond the largest double is
// kParseErrorNumberTooBig at its first byte. Grammar faults carry RapidJSON's code and offset.
// Returns the end of the number.
char* ScanNumber(char* at, const char* head, JsonNumber& number, NumberFault& fault) {
  char* p = at;
  const bool minus = *p == '-';
  if (minus) ++p;
  const char* integer = p;
  uint64_t magnitude = 0;
  bool fits = true;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    // Nineteen digits always fit 64 bits; from the twentieth on, each is checked.
    const char* sure = p + 19;
    while (IsDigit(*p) && p < sure) magnitude = magnitude * 10 + static_cast<uint64_t>(*p++ - '0');
    while (IsDigit(*p)) {
      fits = fits && !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
             !__builtin_add_overflow(magnitude, static_cast<uint64_t>(*p - '0'), &magnitude);
      ++p;
    }
  } else {
    fault = {rapidjson::kParseErrorValueInvalid, static_cast<size_t>(p - head)};
    return p;
  }
  const char* integer_end = p;
  const char* fraction = p;
  const char* fraction_end = p;
  int64_t exponent = 0;
  bool whole = true;
  // The significant digits (leading zeros left out) as far as nineteen of them, for the
  // conversion below; `count` goes past 19 when there are more.
  uint64_t digits = *integer == '0' ? 0 : magnitude;
  size_t count = *integer == '0' ? 0 : static_cast<size_t>(integer_end - integer);
  if (*p == '.') {
    whole = false;
    fraction = ++p;
    if (!IsDigit(*p)) {
      fault = {rapidjson::kParseErrorNumberMissFraction, static_cast<size_t>(p - head)};
      return p;
    }
    if (digits == 0) {
      while (*p == '0') ++p;
    }
    // Eight bytes a step; the zero padding behind the text keeps every load inside the buffer.
    for (;;) {
      const uint64_t word = LoadWord64(p);
      const uint64_t others = NonDigitBytes(word);
      if (others == 0) {
        if (count + 8 <= 19) digits = digits * 100000000 + EightDigitsValue(word);
        count += 8;
        p += 8;
        continue;
      }
      // The digits before the first other byte, moved to the top and led by zeros.
      const int n = std::countr_zero(others) / 8;
      if (n != 0 && count + n <= 19) {
        const uint64_t led = (word << (8 * (8 - n))) | (0x3030303030303030u >> (8 * n));
        digits = digits * kPowersOfTen[n] + EightDigitsValue(led);
      }
      count += static_cast<size_t>(n);
      p += n;
      break;
    }
    fraction_end = p;
  }
  if (*p == 'e' || *p == 'E') {
    whole = false;
    ++p;
    const bool negative_exponent = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) {
      fault = {rapidjson::kParseErrorNumberMissExponent, static_cast<size_t>(p - head)};
      return p;
    }
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    exponent = ReadExponent(digits, p);
    if (negative_exponent) exponent = -exponent;
  }
  if (whole && fits) {
    if (!minus) {
      number.kind = JsonNumber::kUnsigned;
      number.u64 = magnitude;
      return p;
    }
    if (magnitude <= uint64_t{1} << 63) {
      number.kind = JsonNumber::kSigned;
      number.i64 = static_cast<int64_t>(0 - magnitude);
      return p;
    }
  }
  number.kind = JsonNumber::kFloat;
  // The digits are at hand: most numbers convert from them, and from_chars reads the text of
  // the rest (more than nineteen significant digits, or a product too close to call).
  if (count <= 19 &&
      DecimalToDouble(digits, exponent - (fraction_end - fraction), minus, number.f64)) {
    return p;
  }
  const std::from_chars_result converted = std::from_chars(at, p, number.f64);
  if (converted.ec == std::errc::result_out_of_range) {
    if (Overflows(integer, integer_end, fraction, fraction_end, exponent)) {
      fault = {rapidjson::kParseErrorNumberTooBig, static_cast<size_t>(at - head)};
    } else {
      number.f64 = minus ? -0.0 : 0.0;
    }
  }
  return p;
}

// Builds the tree as RapidJSON reports events. `target_` is the value the next scalar fills when
// the innermost container is a structure (the member named by the last key) or at the root;
// inside a collection every value is a new element.
class JsonTreeBuilder {
 public:
  // `buffer` is the text being parsed in place, so a string's decoded bytes start where its
  // source starts, just after the opening quote.
  JsonTreeBuilder(BindingProperty& root, const char* buffer) : target_(&root), buffer_(buffer) {}

  bool depth_exceeded() const { return depth_exceeded_; }
  // The offset just after the opening quote of the first string whose decoded text is not
  // UTF-8, or npos.
  size_t invalid_string() const { return invalid_string_; }
  // The offset just after the opening quote of the first key that holds a NUL, or npos.
  size_t nul_key() const { return nul_key_; }
  // Hands the tree over whole; before anything else touches it.
  void Finish() { members_.Finish(); }

  bool Null() {
    Target().Reset();
    return true;
  }
  bool Bool(bool value) {
    Target().SetBool(value);
    return true;
  }
  // Numbers come from ScanNumber below, never from RapidJSON's own number parser: the handler
  // has no Int, Uint, Int64, Uint64 or Double, so a reader that would call them does not build.
  bool Number(const JsonNumber& number) {
    switch (number.kind) {
      case JsonNumber::kSigned:
        Target().SetSigned(number.i64);
        break;
      case JsonNumber::kUnsigned:
        Target().SetUnsigned(number.u64);
        break;
      case JsonNumber::kFloat:
        Target().SetFloat(number.f64);
        break;
    }
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Target().SetString(std::string_view(text, length), &IsText) || RefuseString(text);
  }
  bool StartObject() { return Open(false); }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (std::memchr(text, 0, length) != nullptr) [[unlikely]] {
      nul_key_ = static_cast<size_t>(text - buffer_);
      return false;
    }
    target_ = members_.Member(std::string_view(text, length), &IsText);
    return target_ != nullptr || RefuseString(text);
  }
  bool EndObject(rapidjson::SizeType) {
    Close();
    return true;
  }
  bool StartArray() { return Open(true); }
  bool EndArray(rapidjson::SizeType) {
    Close();
    return true;
  }

 private:
  BindingProperty& Target() {
    return members_.InCollection() ? members_.Innermost()->Append() : *target_;
  }

  bool Open(bool collection) {
    if (members_.Depth() >= kJsonMaxDepth) {
      depth_exceeded_ = true;
      return false;
    }
    BindingProperty& value = Target();
    if (collection) {
      value.MakeCollection();
      members_.OpenCollection(value);
    } else {
      value.MakeStructure();
      members_.OpenStructure(value);
    }
    return true;
  }

  void Close() { members_.Close(); }

  // RapidJSON checks that an escaped high surrogate is followed by a low one, but lets a lone
  // low surrogate through, and it passes raw bytes on unchecked; either would make a string that
  // no writer can store.
  // Checked once for each distinct text, as it enters the reader's own tree.
  static bool IsText(std::string_view text) { return IsValidUtf8(text); }
  [[gnu::noinline]] bool RefuseString(const char* text) {
    invalid_string_ = static_cast<size_t>(text - buffer_);
    return false;
  }

  BindingProperty* target_;
  const char* buffer_;
  size_t invalid_string_ = std::string_view::npos;
  size_t nul_key_ = std::string_view::npos;
  // Holds the open containers. Pointers stay valid: only the innermost container grows, and
  // none of its elements or members is open while it does.
  BindingTreeBuilder members_;
  bool depth_exceeded_ = false;
};

}  // namespace
}  // namespace Varn

// RapidJSON's number parser rounds up to two units in the last place off and, under every flag,
// refuses numbers a double holds (zero with an exponent past 308, an integer part of more than
// 308 digits with a negative exponent). For this reader's flags, stream and handler, it is
// replaced by ScanNumber; the rest of RapidJSON's grammar stays as it is.
namespace rapidjson {
template <>
template <>
void GenericReader<UTF8<>, UTF8<>, CrtAllocator>::ParseNumber<
    Varn::kParseFlags, InsituStringStream, Varn::JsonTreeBuilder>(InsituStringStream& is,
                                                                  Varn::JsonTreeBuilder& handler) {
  Varn::JsonNumber number;
  Varn::NumberFault fault;
  char* const start = is.src_;
  is.src_ = Varn::ScanNumber(start, is.head_, number, fault);
  if (fault.code != kParseErrorNone) RAPIDJSON_PARSE_ERROR(fault.code, fault.offset);
  if (!handler.Number(number)) {
    RAPIDJSON_PARSE_ERROR(kParseErrorTermination, static_cast<size_t>(start - is.head_));
  }
}
}  // namespace rapidjson

namespace Varn {
namespace {

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the "\uXXXX" escape at `at`, or -1 when the four digits are not there.
int EscapedUnit(std::string_view text, size_t at) {
  if (at + 6 > text.size()) return -1;
  int unit = 0;
  for (size_t k = at + 2; k < at + 6; ++k) {
    const int digit = HexValue(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Finds, in the source of the string that starts at `offset` (just after its opening quote), the
// escape or raw sequence that made its decoded text ill-formed, and reports it as RapidJSON
// reports its own string faults: the offset of the escape's backslash or of the raw sequence.
void LocateStringFault(std::string_view text, size_t offset, rapidjson::ParseErrorCode& code,
                       size_t& at) {
  code = rapidjson::kParseErrorStringInvalidEncoding;
  at = offset;
  size_t i = offset;
  while (i < text.size() && text[i] != '"') {
    if (text[i] == '\\') {
      if (i + 1 < text.size() && text[i + 1] == 'u') {
        const int unit = EscapedUnit(text, i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          code = rapidjson::kParseErrorStringUnicodeSurrogateInvalid;
          at = i;
          return;
        }
        // A high surrogate reached here is paired: RapidJSON refuses it otherwise.
        i += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;
      } else {
        i += 2;
      }
      continue;
    }
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      at = i;
      return;
    }
    i += length;
  }
}

// The offset of the first "\u0000" escape in the source of the key that starts at `offset`; a
// raw NUL never gets this far, RapidJSON refuses it in a string.
size_t LocateNulEscape(std::string_view text, size_t offset) {
  size_t i = offset;
  while (i + 1 < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      ++i;
    } else if (text[i + 1] != 'u') {
      i += 2;
    } else if (EscapedUnit(text, i) == 0) {
      return i;
    } else {
      i += 6;
    }
  }
  return offset;
}

// `buffer` is a copy of `text`, NUL-terminated, and is parsed in place: strings are decoded into
// it, so RapidJSON hands them over without copying them to its own stack first.
BindingResult ParseBuffer(std::string& buffer, std::string_view text) {
  BindingResult result;
  JsonTreeBuilder builder(result.value, buffer.data());
  rapidjson::Reader reader;
  rapidjson::InsituStringStream stream(buffer.data());
  const rapidjson::ParseResult parsed = reader.Parse<kParseFlags>(stream, builder);
  builder.Finish();
  // RapidJSON takes a NUL byte for the end of the text, but a body is as long as it says: bytes
  // after a NUL are never silently dropped. Wherever RapidJSON stopped at the NUL it has already
  // reported the fault that any other stray byte there gives; after a whole value, the NUL is
  // what follows the root.
  // A whole value ends the parse only at a NUL, the first in the text: the one behind it, or
  // one inside.
  if (parsed && stream.Tell() == text.size()) return result;
  if (parsed) {
    const size_t nul = stream.Tell();
    result.SetError(
        FormatMessage(kParseErrorFormat,
                      rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular),
                      static_cast<uint64_t>(nul)));
    return result;
  }
  rapidjson::ParseErrorCode code = parsed.Code();
  if (code == rapidjson::kParseErrorDocumentEmpty) {
    // A blank document is an empty value, not a failure.
    if (IsBlank(text)) {
      result.value.Reset();
      return result;
    }
    // RapidJSON also says "empty" when a NUL byte comes first after the blanks; the text is not
    // empty, so report what the value parser reports for any other stray byte there.
    code = rapidjson::kParseErrorValueInvalid;
  }
  if (builder.nul_key() != std::string_view::npos) {
    result.SetError(FormatMessage(kParseErrorFormat, kNulKeyText,
                                  static_cast<uint64_t>(LocateNulEscape(text, builder.nul_key()))));
  } else if (builder.invalid_string() != std::string_view::npos) {
    size_t at = 0;
    LocateStringFault(text, builder.invalid_string(), code, at);
    result.SetError(FormatMessage(kParseErrorFormat, rapidjson::GetParseError_En(code),
                                  static_cast<uint64_t>(at)));
  } else if (builder.depth_exceeded()) {
    // The parser reports a refused container just past its opening bracket.
    result.SetError(FormatMessage(kDepthErrorFormat, static_cast<uint32_t>(kJsonMaxDepth),
                                  static_cast<uint64_t>(parsed.Offset() - 1)));
  } else {
    result.SetError(FormatMessage(kParseErrorFormat, rapidjson::GetParseError_En(code),
                                  static_cast<uint64_t>(parsed.Offset())));
  }
  return result;
}

}  // namespace

BindingResult ParseJson(const char* text) {
  if (text == nullptr) return BindingResult();
  return ParseJson(std::string_view(text));
}

BindingResult ParseJson(const std::string& text) { return ParseJson(std::string_view(text)); }

BindingResult ParseJson(std::string_view text) {
  // RapidJSON's vector scans load whole aligned 16-byte blocks, up to 15 bytes past the NUL
  // that ends the text; the zero bytes behind it keep those loads inside the buffer.
  std::string buffer;
  buffer.reserve(text.size() + kRapidJsonScanPadding);
  buffer.append(text);
  buffer.append(kRapidJsonScanPadding - 1, '\0');  // the string adds the last NUL itself
  return ParseBuffer(buffer, text);
}

}  // namespace Varn
