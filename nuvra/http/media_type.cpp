/*
 * Parses a MIME type string into a lowercase type, subtype and parameter list, and serializes one
 * back. The parser walks a single position through the trimmed input with the collect helpers. It
 * fails only on the type and subtype; a malformed parameter is dropped. Serialization writes token
 * values bare and quotes the rest.
 */
#include "nuvra/http/media_type.hpp"

#include <algorithm>

namespace nuvra::http {
namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <typename Predicate>
std::string_view collect_sequence(std::string_view input, std::size_t& position,
                                  Predicate predicate) {
  const std::size_t start = position;
  while (position < input.size() && predicate(input[position])) ++position;
  return input.substr(start, position - start);
}

std::string_view collect_until(std::string_view input, std::size_t& position, char stop) {
  return collect_sequence(input, position, [stop](char c) { return c != stop; });
}

std::string_view trim_trailing_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_http_whitespace(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
  return trim_trailing_http_whitespace(text);
}

template <typename Predicate>
bool solely(std::string_view text, Predicate predicate) {
  return std::all_of(text.begin(), text.end(), predicate);
}

bool is_token(std::string_view text) {
  return !text.empty() && solely(text, is_http_token_code_point);
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool has_parameter(const MediaType& media_type, std::string_view name) {
  return std::any_of(media_type.parameters.begin(), media_type.parameters.end(),
                     [name](const auto& parameter) { return parameter.first == name; });
}

}  // namespace

bool is_http_whitespace(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

bool is_http_token_code_point(char c) {
  constexpr std::string_view others = "!#$%&'*+-.^_`|~";
  return is_ascii_alphanumeric(c) || others.find(c) != std::string_view::npos;
}

bool is_http_quoted_string_token_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes 0x80 and up are allowed; the cast keeps them from comparing as negative.
  return byte == '\t' || (byte >= 0x20 && byte <= 0x7e) || byte >= 0x80;
}

std::string collect_http_quoted_string(std::string_view input, std::size_t& position,
                                       bool extract_value) {
  const std::size_t position_start = position;
  std::string value;
  ++position;  // the opening '"'
  while (true) {
    value += collect_sequence(input, position, [](char c) { return c != '"' && c != '\\'; });
    if (position >= input.size()) break;
    const char quote_or_backslash = input[position];
    ++position;
    if (quote_or_backslash == '\\') {
      if (position >= input.size()) {
        // A backslash as the last byte is kept literally.
        value += '\\';
        break;
      }
      value += input[position];
      ++position;
    } else {
      break;  // the closing '"'
    }
  }
  if (extract_value) return value;
  // The raw span includes both quotes, or runs to the end when no closing quote came.
  return std::string(input.substr(position_start, position - position_start));
}

tl::expected<MediaType, MediaTypeError> parse_media_type(std::string_view input) {
  input = trim_http_whitespace(input);
  std::size_t position = 0;

  const std::string_view type = collect_until(input, position, '/');
  if (!is_token(type)) return tl::unexpected(MediaTypeError::invalid_type);
  if (position >= input.size()) return tl::unexpected(MediaTypeError::missing_subtype);
  ++position;  // the '/'

  // Only trailing whitespace is trimmed, so "text/ html" keeps " html", fails is_token and gives
  // invalid_subtype.
  const std::string_view subtype =
      trim_trailing_http_whitespace(collect_until(input, position, ';'));
  if (!is_token(subtype)) return tl::unexpected(MediaTypeError::invalid_subtype);

  MediaType media_type{ascii_lowercase(type), ascii_lowercase(subtype), {}};

  while (position < input.size()) {
    ++position;  // the ';'
    collect_sequence(input, position, is_http_whitespace);

    // The name runs to ';' or '=' with nothing trimmed, so "charset =utf-8" has the name "charset
    // ", which is no token and is dropped.
    std::string parameter_name = ascii_lowercase(
        collect_sequence(input, position, [](char c) { return c != ';' && c != '='; }));
    if (position < input.size()) {
      // A name with no '=' before the next ';' is dropped.
      if (input[position] == ';') continue;
      ++position;  // the '='
    }
    // A name at the very end, with or without '=', ends the parse with nothing added.
    if (position >= input.size()) break;

    std::string parameter_value;
    if (input[position] == '"') {
      parameter_value = collect_http_quoted_string(input, position, true);
      // Anything after the closing quote up to the next ';' is discarded.
      collect_until(input, position, ';');
    } else {
      parameter_value = trim_trailing_http_whitespace(collect_until(input, position, ';'));
      // An empty unquoted value drops the parameter; an empty quoted one, charset="", is kept.
      if (parameter_value.empty()) continue;
    }

    if (is_token(parameter_name) &&
        solely(parameter_value, is_http_quoted_string_token_code_point) &&
        !has_parameter(media_type, parameter_name)) {
      media_type.parameters.emplace_back(std::move(parameter_name), std::move(parameter_value));
    }
  }
  return media_type;
}

std::string MediaType::essence() const { return type + "/" + subtype; }

std::string serialize_media_type(const MediaType& media_type) {
  std::string serialization = media_type.essence();
  for (const auto& [name, value] : media_type.parameters) {
    serialization += ';';
    serialization += name;
    serialization += '=';
    // Values such as "utf-8" go bare; an empty value fails is_token and is written as a pair of
    // quotes.
    if (is_token(value)) {
      serialization += value;
      continue;
    }
    serialization += '"';
    for (char c : value) {
      // Inside quotes only '"' and '\' need a backslash, mirroring collect_http_quoted_string.
      if (c == '"' || c == '\\') serialization += '\\';
      serialization += c;
    }
    serialization += '"';
  }
  return serialization;
}

}  // namespace nuvra::http
