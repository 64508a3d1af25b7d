#pragma once
// Percent-decoding of URL path text into UTF-8, and the UTF-8 check it rests on.
#include <cstddef>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace nuvra::http {

struct Utf8Error {
  // Length of the longest valid UTF-8 prefix; the bad sequence starts there.
  std::size_t valid_up_to = 0;

  std::string debug() const;
};

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
tl::expected<void, Utf8Error> validate_utf8(std::string_view bytes);

// Replaces each "%XY" by its byte (other "%" stay), then requires the bytes to be UTF-8.
tl::expected<std::string, Utf8Error> percent_decode_utf8(std::string_view encoded);

}  // namespace nuvra::http
