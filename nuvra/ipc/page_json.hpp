#pragma once
// JSON from a page, read without letting its nesting reach the host's stack.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace nuvra::ipc {

// Copying, comparing and writing JSON recurse once a level, so a page's text is refused while
// it is read once it nests deeper than this. Real pages send a few levels. At 512, copying,
// comparing and writing such a value takes about 70 KiB of stack optimised (2.3 MiB in the
// unoptimised sanitizer build): inside Windows' 1 MiB and Linux's 8 MiB main-thread stacks.
inline constexpr std::size_t max_page_json_depth = 512;

// The value, or the reading error's text (the parser's own words, or the depth bound's).
tl::expected<nlohmann::json, std::string> parse_page_json(std::string_view text);
tl::expected<nlohmann::json, std::string> parse_page_json(std::span<const std::uint8_t> bytes);

}  // namespace nuvra::ipc
