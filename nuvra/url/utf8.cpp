/*
 * Checks and repairs UTF-8 against the table of well-formed byte sequences. sequence_length checks
 * one sequence, including the narrowed ranges for the second byte, and reports how many bytes an
 * ill-formed one spans. valid_utf8_prefix stops at the first bad sequence. replace_invalid_utf8
 * writes U+FFFD for each ill-formed span and copies everything else.
 */
#include "nuvra/url/utf8.hpp"

#include <cstdint>

namespace nuvra::url {
namespace {

// The length of the well-formed sequence at `i`, or 0 when it is ill-formed;
// `bad` is then how many bytes one U+FFFD replaces.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lower = 0x80;
  unsigned char upper = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    need = 1;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    need = 2;
    // The narrowed second byte excludes three cases: E0 from A0 and F0 from 90 refuse overlong
    // forms, ED up to 9F refuses surrogates, and F4 up to 8F stays at or below U+10FFFF.
    if (b0 == 0xe0) lower = 0xa0;
    if (b0 == 0xed) upper = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    need = 3;
    if (b0 == 0xf0) lower = 0x90;
    if (b0 == 0xf4) upper = 0x8f;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end counts every byte matched so far as one span: a final
    // "\xE0\xA0" gives bad 2 and one U+FFFD. "\xE0\x80" fails at its second byte with bad 1, so
    // each of its bytes gets its own U+FFFD.
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xbf;
    bad = k + 1;
  }
  return need + 1;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad;
    const std::size_t length = sequence_length(text, i, bad);
    if (length == 0) break;
    i += length;
  }
  return i;
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t bad;
    const std::size_t length = sequence_length(text, i, bad);
    if (length == 0) {
      out.append("\xef\xbf\xbd");
      i += bad;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace nuvra::url
