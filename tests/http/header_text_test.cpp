/*
 * Checks is_printable_ascii on every byte value, alone and inside a text, and on sample texts.
 * Only tab and the range space to tilde pass, and one bad byte anywhere fails the whole text.
 */
#include "nuvra/http/header_text.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using nuvra::http::is_printable_ascii;

TEST(PrintableAscii, EveryByteDecides) {
  // Tab and " " to "~" pass; every other byte value fails, alone and inside a text.
  for (int value = 0; value < 256; ++value) {
    // The cast keeps the bit pattern, so values 0x80 to 0xff are tested as the bytes they are in a
    // string.
    const char byte = static_cast<char>(value);
    const bool printable = value == '\t' || (value >= 0x20 && value <= 0x7e);
    EXPECT_EQ(is_printable_ascii(std::string(1, byte)), printable) << value;
    EXPECT_EQ(is_printable_ascii("ab" + std::string(1, byte) + "cd"), printable) << value;
  }
}

TEST(PrintableAscii, Texts) {
  // The empty text passes.
  EXPECT_TRUE(is_printable_ascii(""));
  EXPECT_TRUE(is_printable_ascii("application/json; charset=utf-8"));
  EXPECT_TRUE(is_printable_ascii("\t 0123 ~"));
  // The UTF-8 bytes of a non-ASCII letter fail, and so do CR and LF.
  EXPECT_FALSE(is_printable_ascii("caf\xc3\xa9"));
  EXPECT_FALSE(is_printable_ascii("line\r\n"));
}

}  // namespace
