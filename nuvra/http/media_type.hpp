#pragma once
// MIME types as the MIME Sniffing Standard parses and serializes them.
//
// Input and record texts are byte strings read isomorphically: each byte is the code point of the
// same value (U+0000 to U+00FF), so no decoding happens and serialization gives the bytes back.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace nuvra::http {

struct MediaType {
  std::string type;     // ASCII lowercase
  std::string subtype;  // ASCII lowercase
  // Names in ASCII lowercase, in the order first seen; a name occurs at most once.
  std::vector<std::pair<std::string, std::string>> parameters;

  // type "/" subtype
  std::string essence() const;

  friend bool operator==(const MediaType&, const MediaType&) = default;
};

enum class MediaTypeError {
  invalid_type,     // empty, or not solely token code points
  missing_subtype,  // no "/" after the type
  invalid_subtype,  // empty, or not solely token code points
};

// "parse a MIME type"
tl::expected<MediaType, MediaTypeError> parse_media_type(std::string_view input);

// "serialize a MIME type"
std::string serialize_media_type(const MediaType& media_type);

// "collect an HTTP quoted string": input[position] must be '"'. Advances position past the
// string; returns the unescaped value when extract_value is set, else the raw span.
std::string collect_http_quoted_string(std::string_view input, std::size_t& position,
                                       bool extract_value);

bool is_http_whitespace(char c);
bool is_http_token_code_point(char c);
bool is_http_quoted_string_token_code_point(char c);

}  // namespace nuvra::http
