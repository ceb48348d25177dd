#include "binding/text_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace Varn {
namespace {

// The word-at-a-time test must see a NUL at every place of every length (the overlapping loads
// of the tail, the bytes of the last full word) and nothing in a text without one, including
// bytes that borrow in the word arithmetic (0x01, 0x80, 0xFF).
TEST(TextCompareTest, ContainsNulAtEveryPlace) {
  for (size_t length = 0; length <= 40; ++length) {
    for (const char filler : {'a', '\x01', '\x80', '\xFF'}) {
      std::string text(length, filler);
      SCOPED_TRACE(testing::Message() << "length " << length << " filler " << int(filler));
      EXPECT_FALSE(ContainsNul(text));
      for (size_t at = 0; at < length; ++at) {
        text[at] = '\0';
        EXPECT_TRUE(ContainsNul(text)) << "at " << at;
        text[at] = filler;
      }
    }
  }
}

}  // namespace
}  // namespace Varn
