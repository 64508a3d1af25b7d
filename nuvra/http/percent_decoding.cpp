/*
 * Percent-decodes text and accepts the result only if all of it is UTF-8, reporting where the
 * valid bytes end.
 */
#include "nuvra/http/percent_decoding.hpp"

#include "nuvra/url/percent_encoding.hpp"
#include "nuvra/url/utf8.hpp"

namespace nuvra::http {

std::string Utf8Error::debug() const {
  return "invalid utf-8 sequence from index " + std::to_string(valid_up_to);
}

tl::expected<void, Utf8Error> validate_utf8(std::string_view bytes) {
  const std::size_t valid = nuvra::url::valid_utf8_prefix(bytes);
  if (valid != bytes.size()) return tl::unexpected(Utf8Error{valid});
  return {};
}

tl::expected<std::string, Utf8Error> percent_decode_utf8(std::string_view encoded) {
  std::string decoded = nuvra::url::percent_decode(encoded);
  // For "a%FF" the decoded bytes are 'a' then 0xFF, so the error has valid_up_to 1.
  if (auto valid = validate_utf8(decoded); !valid) return tl::unexpected(valid.error());
  return decoded;
}

}  // namespace nuvra::http
