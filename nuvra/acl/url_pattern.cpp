/*
 * Compiles URL pattern text into per-component part lists and matches serialised URLs against
 * them. parse_url_pattern splits the text after "://" into authority, pathname, search and hash.
 * compile_component turns each part into literal, "*" and ":name" parts, and components the text
 * leaves out get defaults. url_pattern_matches splits the URL with split_url and runs parts_match
 * on each component, using that component's delimiter. Only part of the pattern syntax is
 * accepted: the rest comes back as unsupported_syntax.
 */
#include "nuvra/acl/url_pattern.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

namespace nuvra::acl {
namespace {

// Components are stored in arrays indexed by this value, and url_pattern_matches casts loop
// indices back to UrlComponent, so the enum's values must run from 0 to url_component_count minus
// 1.
constexpr std::size_t index_of(UrlComponent component) { return static_cast<std::size_t>(component); }

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_name_start(char c) { return is_ascii_alpha(c) || c == '_' || c == '$'; }
constexpr bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Empty text does not count as all digits.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// The separator a ":name" group stops at, or '\0' where a group takes any
// character.
constexpr char segment_delimiter(UrlComponent component) {
    // A ":name" group in a hostname cannot cross a ".", and one in a pathname cannot cross a "/".
    // Groups in every other component may take any character.
    switch (component) {
        case UrlComponent::hostname: return '.';
        case UrlComponent::pathname: return '/';
        default: return '\0';
    }
}

std::vector<PatternPart> wildcard() { return {PatternPart{PatternPart::Kind::full_wildcard, {}}}; }

// Empty text gives no parts at all, and an empty part list matches only empty text.
std::vector<PatternPart> literal(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    return {PatternPart{PatternPart::Kind::literal, std::string{text}}};
}

tl::expected<std::vector<PatternPart>, UrlPatternError> compile_component(std::string_view text,
                                                                          UrlComponent component) {
    // Protocol and hostname literals are lowercased because the URL text they meet is compared
    // exactly. This folding lets "HTTPS" in a pattern match a lowercase scheme.
    const bool fold_case = component == UrlComponent::protocol || component == UrlComponent::hostname;
    std::vector<PatternPart> parts;
    // Consecutive literal characters go into one part, so "abc" compiles to a single literal.
    auto append_literal = [&parts](char c) {
        if (parts.empty() || parts.back().kind != PatternPart::Kind::literal) {
            parts.push_back(PatternPart{PatternPart::Kind::literal, {}});
        }
        parts.back().text.push_back(c);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '*') {
            parts.push_back(PatternPart{PatternPart::Kind::full_wildcard, {}});
        } else if (c == ':') {
            // A ":" must be followed by a name start, or the pattern fails as invalid_name. The
            // name is taken greedily, so ":id.json" gives a group named "id" and then the literal
            // ".json". Setting i to end minus 1 lets the loop's increment land on end.
            std::size_t end = i + 1;
            if (end >= text.size() || !is_name_start(text[end])) {
                return tl::unexpected(UrlPatternError::invalid_name);
            }
            while (end < text.size() && is_name_char(text[end])) {
                ++end;
            }
            parts.push_back(PatternPart{PatternPart::Kind::segment_wildcard, std::string{text.substr(i + 1, end - i - 1)}});
            i = end - 1;
        } else if (fold_case && static_cast<unsigned char>(c) >= 0x80) {
            // A non-ASCII host literal would need its IDNA form.
            return tl::unexpected(UrlPatternError::unsupported_syntax);
        } else {
            append_literal(fold_case ? ascii_lower(c) : c);
        }
    }
    return parts;
}

// Whether the parts match all of `text`: the set of text positions each
// prefix of the parts can reach, part by part.
bool parts_match(const std::vector<PatternPart>& parts, std::string_view text, char delimiter) {
    // Most components are empty, one literal or one "*".
    if (parts.empty()) {
        return text.empty();
    }
    if (parts.size() == 1 && parts[0].kind == PatternPart::Kind::full_wildcard) {
        return true;
    }
    if (parts.size() == 1 && parts[0].kind == PatternPart::Kind::literal) {
        return text == parts[0].text;
    }
    // reach[i] is set when the parts handled so far can consume exactly text[0, i). For example,
    // parts "/", ":x", "/" over "/ab/": after "/" only position 1 is set; the group reaches 2 and
    // 3 but stops at the "/" at index 3; the last "/" fits only from 3, which reaches 4, so the
    // match succeeds.
    const std::size_t n = text.size();
    std::vector<char> reach(n + 1, 0);
    std::vector<char> next(n + 1, 0);
    reach[0] = 1;
    for (const PatternPart& part : parts) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i <= n; ++i) {
            if (reach[i] == 0) {
                continue;
            }
            switch (part.kind) {
                case PatternPart::Kind::literal:
                    // A literal moves forward by its full length, and only where the text
                    // continues with it.
                    if (text.substr(i).starts_with(part.text)) {
                        next[i + part.text.size()] = 1;
                        any = true;
                    }
                    break;
                case PatternPart::Kind::full_wildcard:
                    // A full wildcard may match empty, so it reaches i itself and every later
                    // position. No later start can add anything, which is why the scan stops.
                    std::fill(next.begin() + static_cast<std::ptrdiff_t>(i), next.end(), 1);
                    any = true;
                    i = n;  // every later position is reached already
                    break;
                case PatternPart::Kind::segment_wildcard:
                    // A segment group consumes at least one character, because marking starts at
                    // j+1, and it stops before the first delimiter.
                    for (std::size_t j = i; j < n && (delimiter == '\0' || text[j] != delimiter); ++j) {
                        next[j + 1] = 1;
                        any = true;
                    }
                    break;
            }
        }
        // Once no position is reachable, later parts cannot revive one, so the match fails early.
        if (!any) {
            return false;
        }
        reach.swap(next);
    }
    return reach[n] != 0;
}

// A protocol pattern that can match any of these schemes makes "/" the default pathname when a
// search or hash is given without a path.
constexpr std::array<std::string_view, 6> special_schemes{"ftp", "file", "http", "https", "ws", "wss"};

// Only these schemes have a default port to drop; any other scheme keeps every given port.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

struct SplitUrl {
    std::array<std::string_view, url_component_count> components;
};

// Splits a serialised URL; no validation beyond what the split needs.
std::optional<SplitUrl> split_url(std::string_view url) {
    SplitUrl out;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    out.components[index_of(UrlComponent::protocol)] = url.substr(0, colon);
    std::string_view rest = url.substr(colon + 1);

    const std::size_t hash_at = rest.find('#');
    if (hash_at != std::string_view::npos) {
        out.components[index_of(UrlComponent::hash)] = rest.substr(hash_at + 1);
        rest = rest.substr(0, hash_at);
    }
    const std::size_t query_at = rest.find('?');
    if (query_at != std::string_view::npos) {
        out.components[index_of(UrlComponent::search)] = rest.substr(query_at + 1);
        rest = rest.substr(0, query_at);
    }
    // Without "//" there is no authority: "mailto:x" has an empty hostname and the pathname "x".
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t path_at = rest.find('/');
        std::string_view authority = rest.substr(0, path_at);
        rest = path_at == std::string_view::npos ? std::string_view{} : rest.substr(path_at);
        // User info ends at the last "@" and splits at its first ":"; a missing ":" leaves the
        // password empty.
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            const std::string_view userinfo = authority.substr(0, at);
            const std::size_t split = userinfo.find(':');
            out.components[index_of(UrlComponent::username)] = userinfo.substr(0, split);
            if (split != std::string_view::npos) {
                out.components[index_of(UrlComponent::password)] = userinfo.substr(split + 1);
            }
            authority = authority.substr(at + 1);
        }
        std::size_t host_end = authority.size();
        // A bracketed host keeps its brackets. After the "]" only a ":" and a port may follow;
        // anything else makes the URL unsplittable.
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            host_end = close + 1;
        } else if (const std::size_t port_at = authority.rfind(':'); port_at != std::string_view::npos) {
            host_end = port_at;
        }
        out.components[index_of(UrlComponent::hostname)] = authority.substr(0, host_end);
        if (host_end < authority.size()) {
            if (authority[host_end] != ':') {
                return std::nullopt;
            }
            out.components[index_of(UrlComponent::port)] = authority.substr(host_end + 1);
        }
    }
    out.components[index_of(UrlComponent::pathname)] = rest;
    return out;
}

}  // namespace

// The pattern must be absolute, with a non-empty protocol before "://".
tl::expected<UrlPattern, UrlPatternError> parse_url_pattern(std::string_view text) {
    const std::size_t protocol_end = text.find("://");
    if (protocol_end == std::string_view::npos || protocol_end == 0) {
        return tl::unexpected(UrlPatternError::not_absolute);
    }

    // Split what follows "://" into authority, pathname, search and hash. A
    // "?" right after "*" or a group name would be a modifier, not the start
    // of the search.
    enum class Section : std::uint8_t { authority, pathname, search, hash };
    std::array<std::string, 4> sections;
    // The authority always counts as given. The other sections count only once their opening "/",
    // "?" or "#" is seen, and that decides which defaults apply below.
    std::array<bool, 4> given{true, false, false, false};
    Section section = Section::authority;
    bool after_group = false;
    bool after_colon = false;
    bool in_name = false;
    const std::string_view rest = text.substr(protocol_end + 3);
    for (const char c : rest) {
        // These characters belong to pattern syntax this compiler does not support, so they are
        // refused outright. As a result, user info and bracketed hosts cannot be written.
        if (c == '\\' || c == '(' || c == ')' || c == '{' || c == '}' || c == '+' || c == '@' || c == '[') {
            return tl::unexpected(UrlPatternError::unsupported_syntax);
        }
        Section next = section;
        if (c == '?') {
            if (after_group || section == Section::search || section == Section::hash) {
                return tl::unexpected(UrlPatternError::unsupported_syntax);
            }
            next = Section::search;
        } else if (c == '#') {
            if (section == Section::hash) {
                return tl::unexpected(UrlPatternError::unsupported_syntax);
            }
            next = Section::hash;
        } else if (c == '/' && section == Section::authority) {
            next = Section::pathname;
        }
        if (next != section) {
            section = next;
            given[static_cast<std::size_t>(section)] = true;
            after_group = false;
            after_colon = false;
            in_name = false;
            // The "/" that opens the pathname is kept as part of it, while an opening "?" or "#"
            // is dropped.
            if (c != '/') {
                continue;
            }
        }
        sections[static_cast<std::size_t>(section)].push_back(c);
        // in_name stays set across the characters of a ":name" run, and after_group marks the
        // position right after a name character or a "*". For "/:id?", the "d" leaves after_group
        // set, so the "?" is refused.
        in_name = after_colon ? is_name_start(c) : (in_name && is_name_char(c));
        after_group = in_name || c == '*';
        after_colon = c == ':';
    }

    UrlPattern pattern;
    auto set = [&pattern](UrlComponent component, std::string_view component_text) -> tl::expected<void, UrlPatternError> {
        auto parts = compile_component(component_text, component);
        if (!parts) {
            return tl::unexpected(parts.error());
        }
        pattern.components[index_of(component)] = std::move(*parts);
        return {};
    };

    if (auto done = set(UrlComponent::protocol, text.substr(0, protocol_end)); !done) {
        return tl::unexpected(done.error());
    }
    // Username and password are always wildcards, since "@" can never appear in the pattern.
    pattern.components[index_of(UrlComponent::username)] = wildcard();
    pattern.components[index_of(UrlComponent::password)] = wildcard();

    std::string_view authority = sections[0];
    std::string_view port;
    // Text after the last ":" counts as a port only when it is empty, "*" or all digits. Otherwise
    // the colon stays in the hostname, where compile_component reads it as a group, so "a:b"
    // becomes the literal "a" followed by a group named "b".
    if (const std::size_t port_at = authority.rfind(':'); port_at != std::string_view::npos) {
        const std::string_view after = authority.substr(port_at + 1);
        if (after.empty() || after == "*" || all_digits(after)) {
            port = after;
            authority = authority.substr(0, port_at);
        }
    }
    if (auto done = set(UrlComponent::hostname, authority); !done) {
        return tl::unexpected(done.error());
    }
    if (port == "*") {
        pattern.components[index_of(UrlComponent::port)] = wildcard();
    } else {
        // Leading zeros are stripped but one digit is kept, so "0080" becomes "80". A five-digit
        // port is then checked as text against "65535", which works because both have the same
        // length: "65536" is refused as invalid_port.
        while (port.size() > 1 && port.front() == '0') {
            port.remove_prefix(1);
        }
        if (port.size() > 5 || (port.size() == 5 && port > "65535")) {
            return tl::unexpected(UrlPatternError::invalid_port);
        }
        const auto& protocol = pattern.components[index_of(UrlComponent::protocol)];
        const bool literal_protocol = protocol.size() == 1 && protocol[0].kind == PatternPart::Kind::literal;
        if (literal_protocol && !port.empty() && port == default_port(protocol[0].text)) {
            port = {};
        }
        // An empty port compiles to no parts, so it matches only URLs that give no explicit port.
        pattern.components[index_of(UrlComponent::port)] = literal(port);
    }

    const bool special = std::any_of(special_schemes.begin(), special_schemes.end(), [&](std::string_view scheme) {
        return parts_match(pattern.components[index_of(UrlComponent::protocol)], scheme, '\0');
    });
    const bool has_search = given[static_cast<std::size_t>(Section::search)];
    const bool has_hash = given[static_cast<std::size_t>(Section::hash)];
    if (given[static_cast<std::size_t>(Section::pathname)]) {
        if (auto done = set(UrlComponent::pathname, sections[1]); !done) {
            return tl::unexpected(done.error());
        }
    } else {
        pattern.components[index_of(UrlComponent::pathname)] =
            (has_search || has_hash) ? literal(special ? "/" : "") : wildcard();
    }
    if (has_search) {
        if (auto done = set(UrlComponent::search, sections[2]); !done) {
            return tl::unexpected(done.error());
        }
    } else {
        // An omitted search must be empty when a hash was given; otherwise any search matches.
        pattern.components[index_of(UrlComponent::search)] = has_hash ? literal("") : wildcard();
    }
    if (has_hash) {
        if (auto done = set(UrlComponent::hash, sections[3]); !done) {
            return tl::unexpected(done.error());
        }
    } else {
        pattern.components[index_of(UrlComponent::hash)] = wildcard();
    }
    return pattern;
}

bool url_pattern_matches(const UrlPattern& pattern, std::string_view url) {
    // A URL that cannot be split never matches.
    const std::optional<SplitUrl> split = split_url(url);
    if (!split) {
        return false;
    }
    for (std::size_t i = 0; i < url_component_count; ++i) {
        const auto component = static_cast<UrlComponent>(i);
        // Every component must match, and only the hostname and the pathname pass a delimiter to
        // their groups.
        if (!parts_match(pattern.components[i], split->components[i], segment_delimiter(component))) {
            return false;
        }
    }
    return true;
}

}  // namespace nuvra::acl
