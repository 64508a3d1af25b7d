#pragma once

#include <string_view>

namespace nuvra::acl {

// Case-sensitive glob over bytes, as label patterns use it: "*" any run
// (possibly empty), "?" one byte, "[abc]", "[a-z]" and "[!a-z]" one byte of
// (or not of) a set, and "\" taking the next byte literally. A "[" without
// its "]" is a literal "[".
[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace nuvra::acl
