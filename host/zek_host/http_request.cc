/*
 * Parses an HTTP/1.x request head out of a buffer that grows between calls, and decodes chunked
 * bodies. ParseHttpHead is called again as bytes arrive; `scanned` records where the search for
 * the blank line may resume. It returns a default status while the head is incomplete, a failure
 * carrying an HTTP status, or kDone with the head's length. Complete heads are split into CRLF
 * lines, the request line goes to ParseRequestLine, and header lines are collected. Derive then
 * sets keep-alive, Expect, chunked and the length, refusing ambiguous framing. ChunkedBody::Feed
 * is a state machine that keeps step_, remaining_ and trailerBytes_ between slices.
 */
#include "host/zek_host/http_request.h"

#include <array>
#include <cstring>

namespace Varn::Host {
namespace {

// The characters of a token (method, header name, transfer coding).
constexpr std::array<bool, 256> MakeTokenTable() {
  // The token characters: digits, letters and the fifteen listed symbols; every other byte stays
  // false.
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kToken = MakeTokenTable();

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!kToken[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// Field values may hold blanks, visible characters and bytes above 0x7F; no controls.
bool IsFieldValue(std::string_view text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7F) return false;
  }
  return true;
}

// Only a target starting with '/' or exactly "*" is taken, and no byte at or below space or at or
// above DEL, so non-ASCII must arrive percent-encoded.
bool IsTarget(std::string_view text) {
  if (text.empty() || (text[0] != '/' && text != "*")) return false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every element of a comma-separated list value, blanks trimmed.
template <typename Each>
void ForEachElement(std::string_view value, Each each) {
  for (;;) {
    size_t comma = value.find(',');
    each(TrimBlanks(value.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

HttpParseStatus Failed(int status, std::string message) {
  HttpParseStatus result;
  result.code = HttpParseStatus::kFailed;
  result.status = status;
  result.message = std::move(message);
  return result;
}

// The end of the head (just past its blank line) at or after `from`, or npos. Lines may end in
// a bare LF here so that such a head is refused at once instead of waiting for a CRLF pair.
size_t FindHeadEnd(std::string_view input, size_t from) {
  // A head ends at an LF followed by LF or CRLF. For "GET / HTTP/1.1\r\n\r\n" the first LF is at
  // 15, bytes 16 and 17 are CRLF, and the end is 18.
  for (size_t at = from; at < input.size();) {
    const void* found = std::memchr(input.data() + at, '\n', input.size() - at);
    if (found == nullptr) return std::string_view::npos;
    size_t lf = static_cast<const char*>(found) - input.data();
    if (lf + 1 < input.size() && input[lf + 1] == '\n') return lf + 2;
    if (lf + 2 < input.size() && input[lf + 1] == '\r' && input[lf + 2] == '\n') return lf + 3;
    at = lf + 1;
  }
  return std::string_view::npos;
}

HttpParseStatus ParseRequestLine(std::string_view line, HttpRequest& request) {
  // The target lies between the first and the last space; a target that holds a space fails
  // IsTarget, and a line with one space has first == last.
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last) return Failed(400, "Bad Request");
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, last - first - 1);
  std::string_view version = line.substr(last + 1);
  if (target.size() > kMaxRequestLine - 32) return Failed(414, "Request-URI Too Long");
  static constexpr std::string_view kMethods[] = {"GET",   "HEAD",   "POST",   "PUT",
                                                  "PATCH", "DELETE", "OPTIONS"};
  bool known = false;
  for (std::string_view m : kMethods) known = known || method == m;
  if (!known || !IsTarget(target)) return Failed(400, "Bad Request");
  // Other well-formed versions such as "HTTP/2.0" get 505; anything else is a plain 400.
  if (version == "HTTP/1.1") {
    request.minorVersion = 1;
  } else if (version == "HTTP/1.0") {
    request.minorVersion = 0;
  } else if (version.size() == 8 && version.starts_with("HTTP/") && version[6] == '.' &&
             version[5] >= '0' && version[5] <= '9' && version[7] >= '0' && version[7] <= '9') {
    return Failed(505, "HTTP Version Not Supported");
  } else {
    return Failed(400, "Bad Request");
  }
  request.method = method;
  request.target = target;
  return {};
}

// Fills the fields derived from the headers; a failure when framing or routing would be
// ambiguous.
HttpParseStatus Derive(HttpRequest& request) {
  // HTTP/1.1 connections persist by default and HTTP/1.0 ones do not, until the Connection header
  // says otherwise.
  bool has_length = false;
  bool bad_length = false;
  uint64_t length = 0;
  size_t codings = 0;
  bool only_chunked = true;
  request.keepAlive = request.minorVersion >= 1;
  for (const HttpHeader& header : request.headers) {
    const std::string& name = header.name;
    if (EqualsNoCase(name, "Host")) {
      ++request.hostCount;
    } else if (EqualsNoCase(name, "Content-Length")) {
      ForEachElement(header.value, [&](std::string_view element) {
        uint64_t value = 0;
        // At most 18 digits, so the value stays below 10^18 and cannot overflow uint64.
        if (element.empty() || element.size() > 18) bad_length = true;
        for (char c : element) {
          if (c < '0' || c > '9') bad_length = true;
          value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // Repeated lengths must agree: "5, 5" is taken as 5, while "5, 6" is refused.
        if (has_length && value != length) bad_length = true;
        has_length = true;
        length = value;
      });
    } else if (EqualsNoCase(name, "Transfer-Encoding")) {
      // The count spans every Transfer-Encoding header, so only a single "chunked" element overall
      // is accepted; "gzip, chunked" counts two codings and answers 501.
      ForEachElement(header.value, [&](std::string_view element) {
        ++codings;
        only_chunked = only_chunked && EqualsNoCase(element, "chunked");
      });
    } else if (EqualsNoCase(name, "Connection")) {
      ForEachElement(header.value, [&](std::string_view element) {
        if (EqualsNoCase(element, "close")) request.keepAlive = false;
        if (EqualsNoCase(element, "keep-alive") && request.minorVersion == 0) {
          request.keepAlive = true;
        }
      });
    } else if (EqualsNoCase(name, "Expect")) {
      // Only the last Expect header counts, and 100-continue is honoured only for HTTP/1.1.
      request.expectContinue =
          request.minorVersion >= 1 && EqualsNoCase(header.value, "100-continue");
    }
  }
  if (request.hostCount > 1) return Failed(400, "The request names its host more than once");
  if (bad_length) return Failed(400, "The Content-Length is not one decimal number");
  if (codings > 0) {
    if (has_length) return Failed(400, "A request has either a Content-Length or chunks, not both");
    if (request.minorVersion == 0) return Failed(400, "HTTP/1.0 has no transfer codings");
    if (codings != 1 || !only_chunked) {
      return Failed(501, "Only the chunked transfer coding is taken");
    }
    request.chunked = true;
  }
  request.contentLength = length;
  return {};
}

}  // namespace

std::string_view HttpRequest::Header(std::string_view name) const {
  for (const HttpHeader& header : headers) {
    if (EqualsNoCase(header.name, name)) return header.value;
  }
  return {};
}

HttpParseStatus ParseHttpHead(std::string_view input, size_t& scanned, HttpRequest& request) {
  // Empty lines before a request are ignored: some clients send a CRLF after a body.
  size_t start = 0;
  while (start + 1 < input.size() && input[start] == '\r' && input[start + 1] == '\n') start += 2;
  size_t end = FindHeadEnd(input, std::max(scanned, start));
  if (end == std::string_view::npos) {
    // The next search restarts two bytes before the end, because the terminator may straddle the
    // boundary: a buffer ending "\r\n\r" has its LF at size-2.
    scanned = std::max(start, input.size() >= 2 ? input.size() - 2 : 0);
    if (input.size() - start > kMaxHead) return Failed(431, "Request Header Fields Too Large");
    // A request line with no LF within its limit is refused as 414 before the whole head arrives.
    if (input.size() - start > kMaxRequestLine &&
        input.substr(start, kMaxRequestLine).find('\n') == std::string_view::npos) {
      return Failed(414, "Request-URI Too Long");
    }
    return {};
  }
  if (end - start > kMaxHead) return Failed(431, "Request Header Fields Too Large");

  std::string_view head = input.substr(start, end - start);
  bool first = true;
  while (!head.empty()) {
    size_t lf = head.find('\n');
    std::string_view line = head.substr(0, lf);
    head.remove_prefix(lf + 1);
    // FindHeadEnd accepts bare LFs so that this check refuses them at once: every line must end in
    // CRLF and hold no other CR.
    if (line.empty() || line.back() != '\r') return Failed(400, "Bad Request");
    line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) return Failed(400, "Bad Request");
    if (first) {
      first = false;
      if (line.size() > kMaxRequestLine) return Failed(414, "Request-URI Too Long");
      HttpParseStatus status = ParseRequestLine(line, request);
      if (status.code == HttpParseStatus::kFailed) return status;
      continue;
    }
    // The blank line that ends the head is its last line.
    if (line.empty()) break;
    // A line that starts with a blank continues the previous one (obsolete folding).
    if (line[0] == ' ' || line[0] == '\t') return Failed(400, "Bad Request");
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      return Failed(400, "Bad Request");
    }
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (!IsFieldValue(value)) return Failed(400, "Bad Request");
    // The header count limit answers 431, like an oversize head.
    if (request.headers.size() == kMaxHeaders) {
      return Failed(431, "Request Header Fields Too Large");
    }
    // Names are kept as sent; Header() compares them without case.
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  HttpParseStatus derived = Derive(request);
  if (derived.code == HttpParseStatus::kFailed) return derived;
  HttpParseStatus done;
  done.code = HttpParseStatus::kDone;
  // The length counts from the start of the input, skipped leading CRLFs included, so it is where
  // the body begins.
  done.length = end;
  return done;
}

ChunkedBody::State ChunkedBody::Feed(std::string_view input, std::string& body, size_t& consumed) {
  // `consumed` counts only this call's input. The state survives in step_, so a size line, data or
  // trailer may be split across calls.
  consumed = 0;
  for (;;) {
    std::string_view rest = input.substr(consumed);
    switch (step_) {
      case Step::kSize: {
        size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
          // A size line that is still missing its LF past kMaxLine is refused instead of waiting.
          return rest.size() > kMaxLine ? State::kBad : State::kMore;
        }
        if (lf == 0 || rest[lf - 1] != '\r' || lf > kMaxLine) return State::kBad;
        std::string_view line = rest.substr(0, lf - 1);
        // chunk-size [ ";" extensions ]: the extensions are not used.
        size_t digits = 0;
        uint64_t size = 0;
        for (; digits < line.size(); ++digits) {
          char c = line[digits];
          int value = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
          if (value < 0) break;
          // The check fires on a sixteenth hex digit, so at most 15 are read (60 bits); "1a;x=y"
          // gives size 26.
          if (digits == 15) return State::kBad;
          size = size * 16 + static_cast<uint64_t>(value);
        }
        std::string_view tail = TrimBlanks(line.substr(digits));
        // After the digits only blanks and then a ';' extension may follow, e.g. "1a ;x" passes
        // and "1ag" fails.
        if (digits == 0 || (!tail.empty() && tail[0] != ';') || !IsFieldValue(tail)) {
          return State::kBad;
        }
        consumed += lf + 1;
        if (size == 0) {
          step_ = Step::kTrailer;
        } else if (size > limit_ - body.size()) {
          return State::kTooLarge;
        } else {
          remaining_ = size;
          step_ = Step::kData;
        }
        break;
      }
      case Step::kData: {
        // Takes whatever part of the chunk has arrived; the rest comes on later calls.
        size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, rest.size()));
        body.append(rest.data(), take);
        consumed += take;
        remaining_ -= take;
        if (remaining_ > 0) return State::kMore;
        step_ = Step::kDataEnd;
        break;
      }
      case Step::kDataEnd:
        if (rest.size() < 2) return State::kMore;
        if (rest[0] != '\r' || rest[1] != '\n') return State::kBad;
        consumed += 2;
        step_ = Step::kSize;
        break;
      case Step::kTrailer: {
        // Trailer fields are read past, not kept; the blank line ends the body.
        size_t lf = rest.find('\n');
        if (lf == std::string_view::npos) {
          // Trailer bytes are counted over all lines and calls, so many short lines cannot exceed
          // kMaxTrailer either.
          return trailerBytes_ + rest.size() > kMaxTrailer ? State::kBad : State::kMore;
        }
        if (lf == 0 || rest[lf - 1] != '\r') return State::kBad;
        trailerBytes_ += lf + 1;
        if (trailerBytes_ > kMaxTrailer) return State::kBad;
        consumed += lf + 1;
        // lf == 1 means the line was only "\r", the blank line that ends the body.
        if (lf == 1) return State::kDone;
        break;
      }
    }
  }
}

}  // namespace Varn::Host
