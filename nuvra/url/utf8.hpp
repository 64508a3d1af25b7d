#pragma once
// UTF-8 checks: the parser's input, and decoded bytes that must be text.
#include <cstddef>
#include <string>
#include <string_view>

namespace nuvra::url {

// The length of the longest well-formed prefix: text.size() when all of it is UTF-8.
[[nodiscard]] std::size_t valid_utf8_prefix(std::string_view text);

[[nodiscard]] inline bool is_valid_utf8(std::string_view text) {
  return valid_utf8_prefix(text) == text.size();
}

// Decodes and re-encodes `text`, each maximal ill-formed subsequence replaced
// by U+FFFD, as the Encoding Standard's UTF-8 decoder does.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

}  // namespace nuvra::url
