#include "nuvra/http/percent_decoding.hpp"

#include "nuvra/url/percent_encoding.hpp"

namespace nuvra::http {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed sequence starting at bytes[at], or 0 (Unicode Table 3-7).
std::size_t sequence_length(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const std::size_t left = bytes.size() - at;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;

  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xbf;
  if (in_range(lead, 0xc2, 0xdf)) {
    length = 2;
  } else if (in_range(lead, 0xe0, 0xef)) {
    length = 3;
    if (lead == 0xe0) second_low = 0xa0;   // overlong
    if (lead == 0xed) second_high = 0x9f;  // surrogates
  } else if (in_range(lead, 0xf0, 0xf4)) {
    length = 4;
    if (lead == 0xf0) second_low = 0x90;   // overlong
    if (lead == 0xf4) second_high = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  if (left < length || !in_range(byte(1), second_low, second_high)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in_range(byte(i), 0x80, 0xbf)) return 0;
  }
  return length;
}

}  // namespace

std::string Utf8Error::debug() const {
  return "invalid utf-8 sequence from index " + std::to_string(valid_up_to);
}

tl::expected<void, Utf8Error> validate_utf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = sequence_length(bytes, at);
    if (length == 0) return tl::unexpected(Utf8Error{at});
    at += length;
  }
  return {};
}

tl::expected<std::string, Utf8Error> percent_decode_utf8(std::string_view encoded) {
  std::string decoded = nuvra::url::percent_decode(encoded);
  if (auto valid = validate_utf8(decoded); !valid) return tl::unexpected(valid.error());
  return decoded;
}

}  // namespace nuvra::http
