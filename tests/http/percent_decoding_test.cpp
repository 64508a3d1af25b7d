/*
 * Checks UTF-8 validation and percent-decoding to UTF-8. Well-formed text, including an embedded
 * NUL and the lowest and highest code points of each sequence length, must pass. Ill-formed text
 * must fail, with valid_up_to giving the offset where the bad sequence begins; for percent-decoded
 * input it counts bytes of the decoded output.
 */
#include "nuvra/http/percent_decoding.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using nuvra::http::percent_decode_utf8;
using nuvra::http::validate_utf8;

TEST(ValidateUtf8, AcceptsWellFormedText) {
  // The NUL case passes an explicit length of 12, because a C string would end at the NUL.
  const std::string cases[] = {
      "",
      "plain ascii",
      std::string("nul \0 inside", 12),
      "\x7f",
      "\xc2\x80 \xdf\xbf",                  // U+0080, U+07FF
      "\xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",  // U+0800, U+D7FF, U+E000, U+FFFF
      "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf",  // U+10000, U+10FFFF
      "\xe8\xbf\x9c\xe7\xa8\x8b",           // two CJK characters
  };
  for (const auto& text : cases) EXPECT_TRUE(validate_utf8(text)) << text;
}

TEST(ValidateUtf8, RejectsIllFormedTextAtItsStart) {
  struct Case {
    std::string bytes;
    // Offset of the first byte of the bad sequence; every byte before it is valid.
    std::size_t valid_up_to;
  };
  // A truncated sequence at the end also fails at its lead byte, so "ok\xc3" gives 2.
  const Case cases[] = {
      {"\x80", 0},                 // lone continuation
      {"ab\xbf", 2},
      {"\xc0\x80", 0},             // overlong NUL
      {"\xc1\xbf", 0},             // overlong
      {"\xe0\x9f\xbf", 0},         // overlong three-byte
      {"\xf0\x8f\xbf\xbf", 0},     // overlong four-byte
      {"\xed\xa0\x80", 0},         // surrogate U+D800
      {"a\xed\xbf\xbf", 1},        // surrogate U+DFFF
      {"\xf4\x90\x80\x80", 0},     // above U+10FFFF
      {"\xf5\x80\x80\x80", 0},
      {"\xff", 0},
      {"ok\xc3", 2},               // truncated two-byte
      {"\xe2\x82", 0},             // truncated three-byte
      {"\xf0\x9f\x98", 0},         // truncated four-byte
      {"\xc3\xa9\xc3(", 2},        // bad continuation
      {"\xe2\x28\xa1", 0},
  };
  for (const auto& c : cases) {
    const auto result = validate_utf8(c.bytes);
    ASSERT_FALSE(result) << c.bytes;
    EXPECT_EQ(result.error().valid_up_to, c.valid_up_to) << c.bytes;
  }
}

TEST(PercentDecodeUtf8, DecodesToText) {
  struct Case {
    const char* encoded;
    const char* text;
  };
  // Per the cases, %XX decodes with either hex letter case. A "%" not followed by two hex digits
  // stays as written, and raw non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {"", ""},
      {"plugin%3Awindow%7Ctitle", "plugin:window|title"},
      {"plugin:__NUVRA_CHANNEL__|fetch", "plugin:__NUVRA_CHANNEL__|fetch"},
      {"%E8%BF%9C%e7%a8%8b", "\xe8\xbf\x9c\xe7\xa8\x8b"},
      {"100%", "100%"},
      {"%zz%2", "%zz%2"},
      {"a%20b%2Fc", "a b/c"},
      {"\xc3\xa9%C3%A9", "\xc3\xa9\xc3\xa9"},
  };
  for (const auto& c : cases) {
    const auto decoded = percent_decode_utf8(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(*decoded, c.text) << c.encoded;
  }
}

TEST(PercentDecodeUtf8, RejectsBytesThatAreNotUtf8) {
  struct Case {
    const char* encoded;
    std::size_t valid_up_to;
  };
  // valid_up_to counts decoded bytes. "cmd%C3" decodes to "cmd\xc3", four bytes, and the truncated
  // sequence starts at offset 3.
  const Case cases[] = {
      {"%FF", 0},
      {"cmd%C3", 3},
      {"%C0%AF", 0},
      {"%ED%A0%80", 0},
      {"ok\xff", 2},
  };
  for (const auto& c : cases) {
    const auto decoded = percent_decode_utf8(c.encoded);
    ASSERT_FALSE(decoded) << c.encoded;
    EXPECT_EQ(decoded.error().valid_up_to, c.valid_up_to) << c.encoded;
    // Every error must also carry a non-empty debug text.
    EXPECT_FALSE(decoded.error().debug().empty());
  }
}

}  // namespace
