/*
 * Checks percent_decode: a % followed by two hex digits of either case becomes that byte, and a %
 * without two hex digits after it stays as written. For example, "%%41" gives "%A".
 */
#include "nuvra/url/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PercentDecode, DecodesPairsAndKeepsStrayPercents) {
  struct Case {
    const char* in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"%41%42", "AB"},
      {"%e2%82%AC", "\xe2\x82\xac"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz%41", "%zzA"},
      {"a%2", "a%2"},
      {"%00", std::string(1, '\0')},
      {"%%41", "%A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nuvra::url::percent_decode(c.in), c.out) << c.in;
  }
}

}  // namespace
