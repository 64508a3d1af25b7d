#pragma once
// UTF-8 checks for the parser's input (internal).
#include <string>
#include <string_view>

namespace nuvra::url {

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Decodes and re-encodes `text`, each maximal ill-formed subsequence replaced
// by U+FFFD, as the Encoding Standard's UTF-8 decoder does.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

}  // namespace nuvra::url
