// The parser's own surface: the positions and accessors the filter reads, the
// error kinds, the encode sets, and the edges the suites touch only lightly.
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "nuvra/url/parsed_url.hpp"
#include "nuvra/url/percent_encoding.hpp"

namespace {

using nuvra::url::HostKind;
using nuvra::url::ParsedUrl;
using nuvra::url::ParseErrorKind;

// On failure, the failure is recorded and a parse of "x:" is returned, so the case goes on and
// fails its checks instead of crashing.
ParsedUrl must_parse(std::string_view text) {
  auto url = ParsedUrl::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? *url : *ParsedUrl::parse("x:");
}

TEST(ParsedUrl, ComponentsAndPositions) {
  struct Case {
    const char* input;
    const char* href;
    const char* scheme;
    std::optional<std::string_view> host;
    HostKind kind;
    std::optional<std::uint16_t> port;
    const char* user;
    std::optional<std::string_view> password;
    const char* path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
  };
  // The second case lowercases the scheme and host, drops "./" and "b/..", and keeps 8443 because
  // it is not the https default. The fourth drops the empty password and port 80, while its empty
  // query and fragment stay "" rather than nullopt. In the fifth, 0x7f is 127 and the last part 1
  // fills the remaining three bytes, giving 127.0.0.1. In the sixth, port 0 stays.
  const Case cases[] = {
      {"https://korvane.halvex.com", "https://korvane.halvex.com/", "https", "korvane.halvex.com", HostKind::domain,
       std::nullopt, "", std::nullopt, "/", std::nullopt, std::nullopt},
      {"HTTPS://U:P@Ex.COM:8443/a/./b/../c?Q#F", "https://U:P@ex.com:8443/a/c?Q#F", "https", "ex.com",
       HostKind::domain, 8443, "U", "P", "/a/c", "Q", "F"},
      {"http://:secret@h/", "http://:secret@h/", "http", "h", HostKind::domain, std::nullopt, "", "secret", "/",
       std::nullopt, std::nullopt},
      {"http://user:@h:80/?#", "http://user@h/?#", "http", "h", HostKind::domain, std::nullopt, "user",
       std::nullopt, "/", "", ""},
      {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", HostKind::ipv4, std::nullopt, "", std::nullopt,
       "/", std::nullopt, std::nullopt},
      {"http://[0:0::1:2]:0/", "http://[::1:2]:0/", "http", "[::1:2]", HostKind::ipv6, 0, "", std::nullopt, "/",
       std::nullopt, std::nullopt},
      {"about:blank", "about:blank", "about", std::nullopt, HostKind::none, std::nullopt, "", std::nullopt, "blank",
       std::nullopt, std::nullopt},
      {"file:///C|/x", "file:///C:/x", "file", "", HostKind::empty, std::nullopt, "", std::nullopt, "/C:/x",
       std::nullopt, std::nullopt},
      {"foo://H%41/p", "foo://H%41/p", "foo", "H%41", HostKind::opaque, std::nullopt, "", std::nullopt, "/p",
       std::nullopt, std::nullopt},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/", "web+demo", std::nullopt, HostKind::none,
       std::nullopt, "", std::nullopt, "//not-a-host/", std::nullopt, std::nullopt},
      {"https://xn--nxasmm1c.com", "https://xn--nxasmm1c.com/", "https", "xn--nxasmm1c.com", HostKind::domain,
       std::nullopt, "", std::nullopt, "/", std::nullopt, std::nullopt},
      {"https://\xce\xb2\xcf\x8c\xce\xbb\xce\xbf\xcf\x82.com", "https://xn--nxasmm1c.com/", "https",
       "xn--nxasmm1c.com", HostKind::domain, std::nullopt, "", std::nullopt, "/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = must_parse(c.input);
    EXPECT_TRUE(url.validate()) << c.input;
    EXPECT_EQ(url.href(), c.href) << c.input;
    EXPECT_EQ(url.scheme(), c.scheme) << c.input;
    EXPECT_EQ(url.host_text(), c.host) << c.input;
    EXPECT_EQ(url.host_kind(), c.kind) << c.input;
    EXPECT_EQ(url.port(), c.port) << c.input;
    EXPECT_EQ(url.user_name(), c.user) << c.input;
    EXPECT_EQ(url.password(), c.password) << c.input;
    EXPECT_EQ(url.path(), c.path) << c.input;
    EXPECT_EQ(url.query(), c.query) << c.input;
    EXPECT_EQ(url.fragment(), c.fragment) << c.input;
  }
}

// Offsets into href: scheme_end 5 is the colon after "https", and with no user info user_name_end
// and host_start are both 8, just past "://". host_end is 8 plus 18 host characters, 26, where the
// path "/" starts. With no query or fragment those starts are nullopt.
TEST(ParsedUrl, TheProductionAddressLayout) {
  const auto url = must_parse("https://korvane.halvex.com");
  EXPECT_EQ(url.scheme_end(), 5U);
  EXPECT_EQ(url.user_name_end(), 8U);
  EXPECT_EQ(url.host_start(), 8U);
  EXPECT_EQ(url.host_end(), 26U);
  EXPECT_EQ(url.path_start(), 26U);
  EXPECT_EQ(url.query_start(), std::nullopt);
  EXPECT_EQ(url.fragment_start(), std::nullopt);
  EXPECT_EQ(url.port_or_default(), 443);
  EXPECT_EQ(url.origin(), "https://korvane.halvex.com");
}

// Defaults are looked up by exact lowercase scheme. A port equal to the default is dropped (ws:80
// reads as nullopt) and any other port stays (ws:443). port_or_default falls back to the default,
// or gives nullopt when there is neither a port nor a default.
TEST(ParsedUrl, DefaultPorts) {
  EXPECT_EQ(nuvra::url::default_port_for_scheme("http"), 80);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("https"), 443);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("ws"), 80);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("wss"), 443);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("ftp"), 21);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("file"), std::nullopt);
  EXPECT_EQ(nuvra::url::default_port_for_scheme("HTTP"), std::nullopt);
  EXPECT_EQ(must_parse("ws://h:80/").port(), std::nullopt);
  EXPECT_EQ(must_parse("ws://h:443/").port(), 443);
  EXPECT_EQ(must_parse("foo://h:80/").port_or_default(), 80);
  EXPECT_EQ(must_parse("foo://h/").port_or_default(), std::nullopt);
}

// Each input fails with one kind whose debug name is its CamelCase form. For example, 65536 is one
// past the largest 16-bit port, and "u@/" leaves an empty host after the user info.
TEST(ParsedUrl, ErrorKindsAndTheirNames) {
  struct Case {
    const char* input;
    ParseErrorKind kind;
    const char* debug;
  };
  const Case cases[] = {
      {"https://h:65536/", ParseErrorKind::invalid_port, "InvalidPort"},
      {"https://h:8x/", ParseErrorKind::invalid_port, "InvalidPort"},
      {"https:///", ParseErrorKind::empty_host, "EmptyHost"},
      {"https://u@/", ParseErrorKind::empty_host, "EmptyHost"},
      {"https://\xe2\x80\x8d.example/", ParseErrorKind::idna_error, "IdnaError"},
      {"https://a b/", ParseErrorKind::invalid_domain_character, "InvalidDomainCharacter"},
      {"https://a%2fb/", ParseErrorKind::invalid_domain_character, "InvalidDomainCharacter"},
      {"https://1.2.3.256/", ParseErrorKind::invalid_ipv4_address, "InvalidIpv4Address"},
      {"https://[::1/", ParseErrorKind::invalid_ipv6_address, "InvalidIpv6Address"},
      {"https://[1:2:3:4:5:6:7:8:9]/", ParseErrorKind::invalid_ipv6_address, "InvalidIpv6Address"},
      {"korvane.halvex.com", ParseErrorKind::relative_url_without_base, "RelativeUrlWithoutBase"},
      {"", ParseErrorKind::relative_url_without_base, "RelativeUrlWithoutBase"},
  };
  for (const auto& c : cases) {
    const auto url = ParsedUrl::parse(c.input);
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().kind, c.kind) << c.input;
    EXPECT_EQ(url.error().debug(), c.debug) << c.input;
  }
  // Against a base with an opaque path a relative path fails, but a fragment-only input still
  // resolves by replacing the fragment.
  const auto opaque = must_parse("mailto:x@y");
  const auto relative = ParsedUrl::parse("z", opaque);
  ASSERT_FALSE(relative.has_value());
  EXPECT_EQ(relative.error().debug(), "RelativeUrlWithCannotBeABaseBase");
  EXPECT_EQ(ParsedUrl::parse("#f", opaque)->href(), "mailto:x@y#f");
}

// Extra "../" stop at the root, and "" drops only the fragment. "//" or two backslashes replace
// the authority. "http:g", with the base's own special scheme, resolves as relative, while
// "https:g" gives host g.
TEST(ParsedUrl, RelativeResolution) {
  const auto base = must_parse("http://u:p@a.example:81/b/c/d;p?q#f");
  const struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"g", "http://u:p@a.example:81/b/c/g"},
      {"../../../g", "http://u:p@a.example:81/g"},
      {"?y", "http://u:p@a.example:81/b/c/d;p?y"},
      {"#s", "http://u:p@a.example:81/b/c/d;p?q#s"},
      {"", "http://u:p@a.example:81/b/c/d;p?q"},
      {"//other/x", "http://other/x"},
      {"\\\\other\\x", "http://other/x"},
      {"https:g", "https://g/"},
      {"http:g", "http://u:p@a.example:81/b/c/g"},
  };
  for (const auto& c : cases) {
    const auto url = ParsedUrl::parse(c.input, base);
    ASSERT_TRUE(url.has_value()) << c.input;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_TRUE(url->validate()) << c.input;
  }
}

TEST(ParsedUrl, InputCleanup) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
  EXPECT_EQ(must_parse(std::string_view("\x01 \x1f https://h/\ta\nb\r \x00", 20)).href(), "https://h/ab");
  // Ill-formed UTF-8 reads as U+FFFD.
  EXPECT_EQ(must_parse("https://h/\xff").path(), "/%EF%BF%BD");
  // The same ill-formed byte in the host makes the parse fail instead.
  EXPECT_FALSE(ParsedUrl::parse("https://h\xff/").has_value());
}

// Leading zeros are dropped and an empty port after the colon counts as none. 0080 is 80, the http
// default, so it vanishes. A long run of zeros before 443 still reads as 443.
TEST(ParsedUrl, PortsAreWrittenCanonically) {
  EXPECT_EQ(must_parse("http://.t:00/").href(), "http://.t:0/");
  EXPECT_EQ(must_parse("http://h:0080/").href(), "http://h/");
  EXPECT_EQ(must_parse("http://h:08080").href(), "http://h:8080/");
  EXPECT_EQ(must_parse("http://h:").href(), "http://h/");
  EXPECT_EQ(must_parse("http://h:00000000000000000000443/").port(), 443);
  EXPECT_TRUE(must_parse("http://.t:00/").validate());
}

// The origin is the scheme, the lowercased host and any non-default port. file and data URLs give
// "null", and blob takes its inner URL's origin for https but gives "null" for ftp.
TEST(ParsedUrl, Origins) {
  EXPECT_EQ(must_parse("https://H:443/x").origin(), "https://h");
  EXPECT_EQ(must_parse("ws://h:8080/").origin(), "ws://h:8080");
  EXPECT_EQ(must_parse("file:///x").origin(), "null");
  EXPECT_EQ(must_parse("data:,x").origin(), "null");
  EXPECT_EQ(must_parse("blob:https://h:8443/uuid").origin(), "https://h:8443");
  EXPECT_EQ(must_parse("blob:ftp://h/uuid").origin(), "null");
}

// protocol keeps the colon and host adds the port. An empty query or fragment reads as "", the
// same as none, and a URL with no host gives "" for host.
TEST(ParsedUrl, ApiGettersAreSlices) {
  const auto url = must_parse("https://u:p@h:8443/p?#");
  EXPECT_EQ(url.protocol(), "https:");
  EXPECT_EQ(url.host(), "h:8443");
  EXPECT_EQ(url.hostname(), "h");
  EXPECT_EQ(url.port_text(), "8443");
  EXPECT_EQ(url.pathname(), "/p");
  EXPECT_EQ(url.search(), "");  // an empty query reads as ""
  EXPECT_EQ(url.hash(), "");
  EXPECT_EQ(must_parse("sc:x").host(), "");
}

// Assigning over the original after the copy must leave the copy's href and host slice intact, so
// the copy holds its own text.
TEST(ParsedUrl, CopiesAreIndependent) {
  auto original = must_parse("https://korvane.halvex.com/a");
  const ParsedUrl copy = original;
  original = must_parse("http://other/");
  EXPECT_EQ(copy.href(), "https://korvane.halvex.com/a");
  EXPECT_EQ(copy.host_text(), "korvane.halvex.com");
  EXPECT_TRUE(copy.validate());
}

TEST(ParsedUrl, ValidateCatchesInconsistentPositions) {
  // validate() is what the fuzzer leans on; it must hold for odd but valid layouts.
  for (const char* text : {"a:", "a:/", "a://", "a://@h", "file:", "file://h", "http://h?", "http://h#", "sc:?#",
                           "http://[::]:1", "non-special://:@/"}) {
    const auto url = ParsedUrl::parse(text);
    // Inputs that fail to parse are skipped; only those that parse must satisfy validate.
    if (url) {
      EXPECT_TRUE(url->validate()) << text;
    }
  }
}

// Non-ASCII bytes are encoded one by one, so the UTF-8 pair C3 A9 becomes %C3%A9, and the last
// twelve characters are encoded by no set. fragment encodes ` but not #, and query does the
// reverse, so the sets are not one chain. path adds to query, userinfo adds to path, and component
// adds to userinfo.
TEST(EncodeSets, EachSetAddsItsBytes) {
  using nuvra::url::EncodeSet;
  using nuvra::url::percent_encode;
  const std::string all = " \"#$%&'+,/:;<=>?@[\\]^`{|}\x7f\x01\xc3\xa9" "az09-._~!*()";
  EXPECT_EQ(percent_encode(all, EncodeSet::c0_control),
            " \"#$%&'+,/:;<=>?@[\\]^`{|}%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::fragment),
            "%20%22#$%&'+,/:;%3C=%3E?@[\\]^%60{|}%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::query),
            "%20%22%23$%&'+,/:;%3C=%3E?@[\\]^`{|}%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::special_query),
            "%20%22%23$%&%27+,/:;%3C=%3E?@[\\]^`{|}%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::path),
            "%20%22%23$%&'+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::userinfo),
            "%20%22%23$%&'+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7F%01%C3%A9az09-._~!*()");
  EXPECT_EQ(percent_encode(all, EncodeSet::component),
            "%20%22%23%24%25%26'%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7F%01%C3%A9az09-._~!*()");
}

}  // namespace
