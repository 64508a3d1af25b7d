/*
 * Tests parse_url_pattern and url_pattern_matches: which page URLs a parsed pattern accepts, and
 * which pattern texts are refused and with what error.
 */
#include "nuvra/acl/url_pattern.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace nuvra::acl {
namespace {

TEST(UrlPattern, MatchesPageUrls) {
    struct Case {
        std::string_view pattern;
        std::string_view url;
        bool matches;
    };
    // Per the cases, scheme and host compare without case, but paths compare with case. An omitted
    // port means the default port only, and 0443 equals 443. User info in the URL is ignored. *.
    // needs at least one label and may span several, while a :name group spans only one label or
    // path segment. A pattern that ends after the host allows any path. Giving a search or a hash
    // fixes the parts before it, and later parts stay free.
    const Case cases[] = {
        {"https://example.com/*", "https://example.com/", true},
        {"https://example.com/*", "https://example.com/a/b?q=1#top", true},
        {"https://example.com/*", "http://example.com/", false},
        {"https://example.com/*", "https://example.com:8443/", false},  // no port given: the default one only
        {"https://example.com/*", "https://www.example.com/", false},
        {"https://example.com/*", "https://user:pw@example.com/x", true},
        {"https://EXAMPLE.com/*", "https://example.com/", true},  // host literals fold case
        {"HTTPS://example.com/*", "https://example.com/", true},
        {"https://example.com/A", "https://example.com/a", false},  // paths do not
        {"https://example.com:443/*", "https://example.com/", true},
        {"https://example.com:0443/*", "https://example.com/", true},
        {"https://example.com:8443/*", "https://example.com:8443/x", true},
        {"https://example.com:8443/*", "https://example.com/x", false},
        {"https://example.com:*/*", "https://example.com:1/x", true},
        {"https://*.example.com/*", "https://a.b.example.com/", true},
        {"https://*.example.com/*", "https://example.com/", false},
        {"https://:sub.example.com/*", "https://a.example.com/", true},
        {"https://:sub.example.com/*", "https://a.b.example.com/", false},  // a group stops at "."
        {"https://example.com/books/:id", "https://example.com/books/12", true},
        {"https://example.com/books/:id", "https://example.com/books/", false},
        {"https://example.com/books/:id", "https://example.com/books/12/x", false},  // and at "/"
        {"https://example.com/books/:id", "https://example.com/books/12?sort=asc#p2", true},
        {"https://example.com/", "https://example.com/", true},
        {"https://example.com/", "https://example.com/x", false},
        {"https://example.com", "https://example.com/any/path", true},  // nothing after the host: any path
        {"https://example.com?q", "https://example.com/?q", true},       // search given: path "/"
        {"https://example.com?q", "https://example.com/a?q", false},
        {"https://example.com/p?a=*", "https://example.com/p?a=1", true},
        {"https://example.com/p?a=*", "https://example.com/p", false},
        {"https://example.com/p?a=1", "https://example.com/p?a=1#frag", true},
        {"https://example.com/p#x", "https://example.com/p#x", true},
        {"https://example.com/p#x", "https://example.com/p?q#x", false},  // hash given: empty search
        {"*://example.com/*", "ws://example.com/socket", true},
        {"https://*/*", "https://[::1]:8080/", false},
        {"https://*:*/*", "https://[::1]:8080/", true},
        {"https://example.com/*", "not a url", false},
        {"https://example.com/*", "", false},
        {"https://example.com/*", ":", false},
    };
    // ASSERT ends the test at the first pattern that fails to parse, since matching needs a parsed
    // pattern.
    for (const Case& c : cases) {
        const auto pattern = parse_url_pattern(c.pattern);
        ASSERT_TRUE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(url_pattern_matches(*pattern, c.url), c.matches) << c.pattern << " ~ " << c.url;
    }
}

TEST(UrlPattern, RefusesWhatItDoesNotEvaluate) {
    struct Case {
        std::string_view pattern;
        UrlPatternError error;
    };
    // Per the cases, a missing scheme is not_absolute. Regex groups, braces, the ? and +
    // modifiers, user info, bracketed hosts and non-ASCII hosts are unsupported_syntax. A colon
    // with no name, or a name starting with a digit, is invalid_name. 99999 lies outside the
    // 16-bit port range.
    const Case cases[] = {
        {"/relative/*", UrlPatternError::not_absolute},
        {"example.com/*", UrlPatternError::not_absolute},
        {"://example.com/", UrlPatternError::not_absolute},
        {"https://example.com/(\\d+)", UrlPatternError::unsupported_syntax},
        {"https://example.com/{a}?", UrlPatternError::unsupported_syntax},
        {"https://example.com/:id?", UrlPatternError::unsupported_syntax},  // an optional group
        {"https://example.com/*?", UrlPatternError::unsupported_syntax},
        {"https://example.com/a+", UrlPatternError::unsupported_syntax},
        {"https://user@example.com/", UrlPatternError::unsupported_syntax},
        {"https://[::1]/", UrlPatternError::unsupported_syntax},
        {"https://ex\xC3\xA4mple.com/", UrlPatternError::unsupported_syntax},
        {"https://example.com/a:", UrlPatternError::invalid_name},
        {"https://example.com/:1", UrlPatternError::invalid_name},
        {"https://example.com:99999/", UrlPatternError::invalid_port},
    };
    for (const Case& c : cases) {
        const auto pattern = parse_url_pattern(c.pattern);
        ASSERT_FALSE(pattern.has_value()) << c.pattern;
        EXPECT_EQ(pattern.error(), c.error) << c.pattern;
    }
}

}  // namespace
}  // namespace nuvra::acl
