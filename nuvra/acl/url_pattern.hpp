#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace nuvra::acl {

// The URL patterns of remote grants, in the subset this platform accepts:
// an absolute constructor text "<protocol>://<hostname>[:<port>][<pathname>]
// [?<search>][#<hash>]" whose components hold literal text, "*" (any run of
// characters, possibly empty) and ":name" (one or more characters up to the
// component's separator: "." in the hostname, "/" in the pathname). Groups,
// regular expressions, modifiers, escapes, user info and bracketed hosts are
// refused when the pattern is compiled. Components left out behave as the
// URL Pattern Standard's constructor text gives them: user name and password
// match anything, a hostname without a port means the default port, and what
// follows the last given component matches anything.

enum class UrlPatternError : std::uint8_t {
    not_absolute,        // no "<protocol>://"
    unsupported_syntax,  // valid in the standard, outside the subset above
    invalid_name,        // ":" not followed by a name
    invalid_port,
};

enum class UrlComponent : std::uint8_t { protocol, username, password, hostname, port, pathname, search, hash };
inline constexpr std::size_t url_component_count = 8;

struct PatternPart {
    enum class Kind : std::uint8_t { literal, full_wildcard, segment_wildcard };
    Kind kind = Kind::literal;
    std::string text;  // literal text; the group's name for a segment wildcard

    friend bool operator==(const PatternPart&, const PatternPart&) = default;
};

struct UrlPattern {
    std::array<std::vector<PatternPart>, url_component_count> components;

    friend bool operator==(const UrlPattern&, const UrlPattern&) = default;
};

[[nodiscard]] tl::expected<UrlPattern, UrlPatternError> parse_url_pattern(std::string_view text);

// `url` is a serialised URL. A text that does not split into the components
// is an evaluation that fails, which is no match.
[[nodiscard]] bool url_pattern_matches(const UrlPattern& pattern, std::string_view url);

}  // namespace nuvra::acl
