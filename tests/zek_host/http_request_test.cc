// The request parser on its own: heads and chunked bodies that a lenient reader would frame
// differently from a strict one, each with the status it must be refused with.
#include "host/zek_host/http_request.h"

#include <gtest/gtest.h>

namespace Varn::Host {
namespace {

// ParseHttpHead takes a scan position that it advances between calls on a growing buffer. Starting
// from 0 with a complete head parses it in one call.
HttpParseStatus ParseWhole(const std::string& head, HttpRequest& request) {
  size_t scanned = 0;
  return ParseHttpHead(head, scanned, request);
}

TEST(HttpRequestTest, RefusesHeadsThatCouldBeFramedTwoWays) {
  struct Case {
    const char* name;
    std::string head;
    int status;  // 0: parsed
  };
  // A status of 0 means the head must parse with its length equal to the whole string. Repeated
  // Content-Length values that agree are allowed, and a signed or listed length that differs is
  // refused with 400. An unsupported coding gives 501, HTTP/2.0 gives 505, and a target of over
  // 9000 bytes gives 414.
  const Case cases[] = {
      {"plain", "GET /a?b=1 HTTP/1.1\r\nHost: h\r\n\r\n", 0},
      {"repeated equal lengths",
       "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\n", 0},
      {"differing lengths", "POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n",
       400},
      {"a length list that differs", "POST / HTTP/1.1\r\nContent-Length: 3, 4\r\n\r\n", 400},
      {"a signed length", "POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\n", 400},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n", 400},
      {"length and chunks",
       "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"another coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"chunks in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"a folded line", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", 400},
      {"a blank before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"a bare LF", "GET / HTTP/1.1\nHost: h\r\n\r\n", 400},
      {"a bare CR in a value", "GET / HTTP/1.1\r\nX-A: 1\r2\r\n\r\n", 400},
      {"a NUL in a value", std::string("GET / HTTP/1.1\r\nX-A: 1\0002\r\n\r\n", 28), 400},
      {"an unknown method", "BREW / HTTP/1.1\r\n\r\n", 400},
      {"an absolute target", "GET http://h/ HTTP/1.1\r\n\r\n", 400},
      {"a later version", "GET / HTTP/2.0\r\n\r\n", 505},
      {"a long target", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", 414},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    HttpParseStatus parsed = ParseWhole(c.head, request);
    if (c.status == 0) {
      EXPECT_EQ(parsed.code, HttpParseStatus::kDone) << parsed.message;
      // length counts the bytes the head takes up, here all of them.
      EXPECT_EQ(parsed.length, c.head.size());
    } else {
      EXPECT_EQ(parsed.code, HttpParseStatus::kFailed);
      EXPECT_EQ(parsed.status, c.status) << parsed.message;
    }
  }
}

// The head grows by one byte per call, and scanned carries over so each call continues where the
// last stopped. The leading CRLF before the request line is skipped. length stops right before
// "GET /next", leaving the pipelined bytes for the next request. Connection: close clears
// keepAlive.
TEST(HttpRequestTest, AHeadArrivingByteByByteEndsWhereItEnds) {
  const std::string bytes = "\r\nGET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\nGET /next";
  HttpRequest request;
  size_t scanned = 0;
  HttpParseStatus parsed;
  size_t given = 0;
  // The loop ends as soon as the result is no longer kIncomplete, either done or failed.
  while (parsed.code == HttpParseStatus::kIncomplete && given < bytes.size()) {
    parsed = ParseHttpHead(std::string_view(bytes).substr(0, ++given), scanned, request);
  }
  ASSERT_EQ(parsed.code, HttpParseStatus::kDone);
  EXPECT_EQ(parsed.length, bytes.find("GET /next"));
  EXPECT_EQ(request.Header("host"), "h");
  EXPECT_FALSE(request.keepAlive);
}

// The limit is 10 body bytes. Hex "b" is 11, so that chunk is refused at its size line. In the
// next case the chunks are 6 and 6, which make 12, so the second is refused before its data while
// the first 6 bytes are already in the body. Seventeen hex digits overflow 64 bits.
TEST(HttpRequestTest, ChunkedBodiesDecodeOrStopAtTheirFault) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t limit;
    ChunkedBody::State state;
    std::string body;
  };
  const Case cases[] = {
      {"two chunks and a trailer", "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nX-T: 1\r\n\r\nnext", 10,
       ChunkedBody::State::kDone, "abcde"},
      {"cut short", "5\r\nab", 10, ChunkedBody::State::kMore, "ab"},
      {"a chunk past the limit, refused before its data", "b\r\n", 10,
       ChunkedBody::State::kTooLarge, ""},
      {"chunks past the limit together", "6\r\nabcdef\r\n6\r\n", 10, ChunkedBody::State::kTooLarge,
       "abcdef"},
      {"no size", "\r\nabc\r\n", 10, ChunkedBody::State::kBad, ""},
      {"a size that overflows", "10000000000000000\r\n", 10, ChunkedBody::State::kBad, ""},
      {"data longer than its size", "2\r\nabc\r\n", 10, ChunkedBody::State::kBad, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedBody decoder(c.limit);
    std::string body;
    size_t consumed = 0;
    EXPECT_EQ(decoder.Feed(c.bytes, body, consumed), c.state);
    EXPECT_EQ(body, c.body);
    if (c.state == ChunkedBody::State::kDone) {
      // consumed ends right after the trailer's blank line, so the following bytes stay unread.
      EXPECT_EQ(c.bytes.substr(consumed), "next");
    }
  }
}

}  // namespace
}  // namespace Varn::Host
