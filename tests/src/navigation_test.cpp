// The navigation decision against the production address, on parser output only:
// a target the parser rejects never reaches the decision (the platform lets it through).
#include "src/navigation.hpp"

#include <gtest/gtest.h>

#include "nuvra/url/parsed_url.hpp"

namespace {

using nuvra::url::ParsedUrl;

const ParsedUrl& production() {
  static const ParsedUrl url = *ParsedUrl::parse("https://korvane.halvex.com");
  return url;
}

struct Case {
  const char* target;
  bool allowed;
  const char* why;
};

TEST(IsAllowedNavigation, Table) {
  const Case cases[] = {
      {"https://korvane.halvex.com", true, "the origin itself"},
      {"https://korvane.halvex.com/", true, "the start address"},
      {"https://korvane.halvex.com/a/b?x=1&y#frag", true, "path, query and fragment are free"},
      {"https://korvane.halvex.com/../../etc/passwd", true, "dot segments stay on the site"},
      {"https://korvane.halvex.com:443/x", true, "explicit default port, dropped by the parser"},
      {"https://korvane.halvex.com:0443/x", true, "leading zeros of the default port"},
      {"HTTPS://KORVANE.HALVEX.COM/x", true, "scheme and host are lowered"},
      {"https://korvane.halvex.com\t/x", true, "tabs and newlines are removed"},
      {"  https://korvane.halvex.com/  ", true, "surrounding spaces are stripped"},
      {"https:korvane.halvex.com/x", true, "a special URL needs no slashes"},
      {"https:\\\\korvane.halvex.com\\x", true, "backslashes are slashes in special URLs"},
      {"https://korvane%2Ehalvex.com/", true, "a percent-encoded dot decodes to the same host"},
      {"https://KORVANE.\xef\xbc\xa8\xef\xbc\xa1LVEX.com/", true, "full-width letters map to the same host"},
      {"https://korvane.halvex.com./", false, "a trailing dot is another host"},
      {"https://KORVANE.HALVEX.COM.:443", false, "a trailing dot is another host, even upper-case"},
      {"http://korvane.halvex.com/", false, "http"},
      {"wss://korvane.halvex.com/", false, "another scheme with the same default port"},
      {"https://korvane.halvex.com:8443/", false, "another port"},
      {"https://korvane.halvex.com:80/", false, "another port, http's default"},
      {"https://www.korvane.halvex.com/", false, "a subdomain"},
      {"https://evil.korvane.halvex.com/", false, "a subdomain"},
      {"https://halvex.com/", false, "the parent domain"},
      {"https://example.com/", false, "another host"},
      {"https://korvane.halvex.com.evil/", false, "the production host as a prefix"},
      {"https://korvane.halvex.com.evil.com/", false, "the production host as a prefix"},
      {"https://korvane.halvex.com@evil/", false, "the production host as a user name"},
      {"https://korvane.halvex.com:443@evil/", false, "the production host and port as credentials"},
      {"https://evil\\@korvane.halvex.com/", false, "a backslash ends the authority: host is evil"},
      {"https://user@korvane.halvex.com/", false, "a user name"},
      {"https://user:pw@korvane.halvex.com/", false, "a user name and a password"},
      {"https://:pw@korvane.halvex.com/", false, "an empty user name with a password"},
      {"https://korvane.halvex.com%2eevil/", false, "a percent-encoded dot joins another label"},
      {"https://korvane.halvex.co%6d.evil/", false, "percent-encoding hides a longer host"},
      {"https://korvane.ha\xe1\xb8\xb7vex.com/", false, "an IDN look-alike (dotted l)"},
      {"https://k\xd0\xbervane.halvex.com/", false, "an IDN look-alike (Cyrillic o)"},
      {"https://xn--krvane-3ve.halvex.com/", false, "a look-alike in its punycode form"},
      {"https://korvane\xe3\x80\x82halvex.com/", true, "an ideographic full stop is a dot"},
      {"https://1.2.3.4/", false, "an IPv4 address"},
      {"https://[::1]/", false, "an IPv6 address"},
      {"about:blank", false, "no host"},
      {"data:text/html,<p>hi</p>", false, "data"},
      {"javascript:alert(1)", false, "javascript"},
      {"blob:https://korvane.halvex.com/uuid", false, "blob: same origin, another scheme"},
      {"file:///C:/korvane.halvex.com", false, "file"},
      {"korvane://korvane.halvex.com/", false, "a non-special scheme with the same host text"},
  };
  for (const auto& c : cases) {
    const auto target = ParsedUrl::parse(c.target);
    ASSERT_TRUE(target.has_value()) << c.target << ": " << c.why;
    EXPECT_EQ(korvane::is_allowed_navigation(*target, production()), c.allowed)
        << c.target << " (" << target->href() << "): " << c.why;
  }
}

TEST(IsAllowedNavigation, UnparsableTargetsNeverReachTheDecision) {
  for (const char* target : {"https://korvane.halvex.com:99999/", "https://korvane halvex.com/", "https://",
                             "//korvane.halvex.com/", "/relative", "https://[::1/", "https://\xe2\x80\x8d/"}) {
    EXPECT_FALSE(ParsedUrl::parse(target).has_value()) << target;
  }
}

TEST(IsAllowedNavigation, OnlyTheCandidatesCredentialsCount) {
  // The production address's own user name and password are not examined.
  const auto with_user = *ParsedUrl::parse("https://admin:pw@korvane.halvex.com");
  EXPECT_TRUE(korvane::is_allowed_navigation(*ParsedUrl::parse("https://korvane.halvex.com/x"), with_user));
  EXPECT_FALSE(korvane::is_allowed_navigation(with_user, production()));
}

TEST(IsAllowedNavigation, HostlessAddressesCompareAsAbsent) {
  const auto blank = *ParsedUrl::parse("about:blank");
  EXPECT_TRUE(korvane::is_allowed_navigation(*ParsedUrl::parse("about:srcdoc"), blank));
  EXPECT_FALSE(korvane::is_allowed_navigation(*ParsedUrl::parse("about://h/"), blank));
}

}  // namespace
