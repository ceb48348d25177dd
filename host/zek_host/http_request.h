// HttpRequest and its parsers: the head of an HTTP/1.1 request and a chunked body, read from
// untrusted bytes. The head parser is strict where leniency lets two readers of the same bytes
// disagree about where a request ends or whom it is for: differing Content-Length values, a
// second Host, a transfer coding other than chunked, Transfer-Encoding beside Content-Length,
// folded header lines, bare CR or LF and control characters are refused. Each refusal is a
// status and a message; nothing throws.
#ifndef ZEK_HOST_ZEK_HOST_HTTP_REQUEST_H_
#define ZEK_HOST_ZEK_HOST_HTTP_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Varn::Host {

struct HttpHeader {
  std::string name;   // as sent
  std::string value;  // without surrounding blanks
};

struct HttpRequest {
  std::string method;
  std::string target;  // origin form with its query, or "*"
  int minorVersion = 1;
  std::vector<HttpHeader> headers;  // in the order sent
  std::string body;

  // Derived from the headers by ParseHttpHead.
  size_t hostCount = 0;
  bool chunked = false;
  uint64_t contentLength = 0;  // 0 when chunked or absent
  bool keepAlive = true;
  bool expectContinue = false;

  // The first header named `name` (compared without case); empty when absent.
  std::string_view Header(std::string_view name) const;
  bool HasBody() const { return chunked || contentLength > 0; }
};

// Limits of a head; beyond them it is refused rather than buffered.
inline constexpr size_t kMaxRequestLine = 8192;
inline constexpr size_t kMaxHead = 65536;
inline constexpr size_t kMaxHeaders = 100;

struct HttpParseStatus {
  enum Code { kIncomplete, kDone, kFailed };
  Code code = kIncomplete;
  size_t length = 0;  // kDone: bytes the head took, with its blank line and any leading CRLFs
  int status = 0;     // kFailed: the answer's status
  std::string message;
};

// Parses a head at the start of `input` into `request`. `scanned` carries, between calls on the
// same growing input, how far the end of the head has been looked for already, so a head that
// trickles in byte by byte costs linear time.
HttpParseStatus ParseHttpHead(std::string_view input, size_t& scanned, HttpRequest& request);

// Decodes a chunked body as its bytes arrive, appending the data to a string and stopping once
// more than `limit` bytes of data have come.
class ChunkedBody {
 public:
  enum class State { kMore, kDone, kTooLarge, kBad };

  explicit ChunkedBody(size_t limit) : limit_(limit) {}
  // Consumes what it can of `input`; `consumed` is how much. kMore wants more input.
  State Feed(std::string_view input, std::string& body, size_t& consumed);

 private:
  enum class Step { kSize, kData, kDataEnd, kTrailer };
  // Bounds the size line with its extensions, and the trailer section.
  static constexpr size_t kMaxLine = 4096;
  static constexpr size_t kMaxTrailer = 8192;

  size_t limit_;
  Step step_ = Step::kSize;
  uint64_t remaining_ = 0;  // of the current chunk's data
  size_t trailerBytes_ = 0;
};

}  // namespace Varn::Host

#endif  // ZEK_HOST_ZEK_HOST_HTTP_REQUEST_H_
