// The external URL suites, read at run time: urltestdata.json (parsing and the
// URL API getters), toascii.json and IdnaTestV2.json (hosts through domain to ASCII).
#include <fstream>
#include <iterator>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra/url/parsed_url.hpp"
#include "nuvra/url/url_record.hpp"

namespace {

using nuvra::url::ParsedUrl;
using nlohmann::json;

bool is_surrogate_escape(std::string_view s, std::size_t i, unsigned lo, unsigned hi) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return false;
  const unsigned value = static_cast<unsigned>(std::stoul(std::string(s.substr(i + 2, 4)), nullptr, 16));
  return value >= lo && value <= hi;
}

// A script hands the URL parser a string of scalar values: lone surrogates in
// the suite's strings arrive as U+FFFD. The JSON reader would refuse them.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escaped backslash is copied as a pair and skipped, so a literal backslash followed by "u"
    // is never read as an escape.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    // A high surrogate followed at once by a low one is a valid pair and is kept as its 12
    // characters; i moves 11, plus the loop's 1.
    if (is_surrogate_escape(text, i, 0xd800, 0xdbff) && is_surrogate_escape(text, i + 6, 0xdc00, 0xdfff)) {
      out.append(text, i, 12);
      i += 11;
    } else if (is_surrogate_escape(text, i, 0xd800, 0xdfff)) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A missing file counts as one test failure and yields an empty array, so the caller loops over
// nothing.
json load(const std::string& name) {
  std::ifstream in(std::string(NUVRA_CONFORMANCE_DIR) + "/url/" + name);
  EXPECT_TRUE(in) << "cannot open " << name;
  if (!in) return json::array();
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // json::parse throws on text it cannot read, which fails the calling test with an exception.
  return json::parse(replace_lone_surrogates(text));
}

// A null base in the suite means no base. A base that fails to parse returns its own error, which
// the caller treats as the input failing.
tl::expected<ParsedUrl, nuvra::url::ParseError> parse_with(const std::string& input, const json& base) {
  if (base.is_null()) return ParsedUrl::parse(input);
  auto parsed_base = ParsedUrl::parse(base.get<std::string>());
  if (!parsed_base) return tl::unexpected(parsed_base.error());
  return ParsedUrl::parse(input, *parsed_base);
}

// What the getters give, in the suite's field names.
std::optional<std::string> getter(const ParsedUrl& url, const std::string& field) {
  if (field == "href") return std::string(url.href());
  if (field == "origin") return url.origin();
  if (field == "protocol") return std::string(url.protocol());
  if (field == "username") return std::string(url.user_name());
  if (field == "password") return std::string(url.password().value_or(""));
  if (field == "host") return std::string(url.host());
  if (field == "hostname") return std::string(url.hostname());
  if (field == "port") return std::string(url.port_text());
  if (field == "pathname") return std::string(url.pathname());
  if (field == "search") return std::string(url.search());
  if (field == "hash") return std::string(url.hash());
  // A field name outside the list gives nullopt, which never equals an expected string.
  return std::nullopt;
}

// The getters compared for each case that should parse; a case checks only the fields it holds.
constexpr const char* fields[] = {"href",     "origin",   "protocol", "username", "password", "host",
                                  "hostname", "port",     "pathname", "search",   "hash"};

// Prints a pass count for the suite; the count fails nothing, only the EXPECTs do.
int report(const char* suite, int passed, int total) {
  std::cout << suite << ": " << passed << " of " << total << " cases pass\n";
  return passed;
}

TEST(UrlTestData, EveryCase) {
  int total = 0;
  int passed = 0;
  // String entries in the array are skipped; only objects count toward the total.
  for (const auto& c : load("urltestdata.json")) {
    if (!c.is_object()) continue;
    ++total;
    const std::string input = c.at("input").get<std::string>();
    const json& base = c.at("base");
    const std::string where = "input " + json(input).dump() + " base " + base.dump();
    const auto url = parse_with(input, base);
    bool ok = true;
    // For an expected failure, ok records that parsing failed and, with relativeTo, that the base
    // checks held. For other cases it records validate and each getter.
    if (c.value("failure", false)) {
      ok = !url.has_value();
      EXPECT_FALSE(url.has_value()) << where << " parsed as " << (url ? url->href() : "");
      // relativeTo: the input does parse against some base without an opaque
      // path ("non-opaque-path-base"), or against every base ("any-base").
      if (const auto relative = c.find("relativeTo"); relative != c.end()) {
        // For "any-base" every one of the five bases must accept the input; otherwise one is
        // enough. The last base, sc:opaque, has an opaque path.
        const bool any = *relative == "any-base";
        const char* bases[] = {"http://example.com/a", "https://example.com/a", "file:///a", "sc://h/a",
                               "sc:opaque"};
        bool some = false;
        for (const char* b : bases) {
          const bool parses = parse_with(input, json(b)).has_value();
          some = some || parses;
          if (any) {
            EXPECT_TRUE(parses) << where << " should parse against " << b;
            ok = ok && parses;
          }
        }
        EXPECT_TRUE(some) << where << " should parse against one of the bases";
        ok = ok && some;
      }
    } else {
      if (!url) {
        ADD_FAILURE() << where << " failed: " << url.error().debug();
        // A case that should parse but does not counts toward total but not passed, and its
        // getters are skipped.
        continue;
      }
      EXPECT_TRUE(url->validate()) << where;
      ok = url->validate();
      for (const char* field : fields) {
        if (!c.contains(field)) continue;
        const auto actual = getter(*url, field);
        const std::string expected = c.at(field).get<std::string>();
        EXPECT_EQ(actual, expected) << where << " field " << field;
        ok = ok && actual == expected;
      }
      // Parsing the serialisation again gives the same URL.
      const auto again = ParsedUrl::parse(url->href());
      EXPECT_TRUE(again && again->href() == url->href()) << where << " does not reparse";
    }
    passed += ok ? 1 : 0;
  }
  report("urltestdata.json", passed, total);
}

// Encodes each code point as one to four UTF-8 bytes by range. For example, U+00E9 is below 0x800,
// so it gives 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Cases that cannot pass with the ICU this builds with (Debian 12's ICU 72,
// Unicode 15.0), and why.
struct KnownDifference {
  std::u32string_view input;
  const char* reason;
};
constexpr const char* extension_j = "CJK Extension J (Unicode 17) is unassigned in ICU 72's tables";
constexpr KnownDifference known_differences[] = {
    {U"\U00032931" "20.\u97F3.\uA866" "1.", extension_j},
    {U"\U00032B9A" "9\uA369\u17D3.ss", extension_j},
    {U"\U00032B9A" "9\uA369\u17D3.SS", extension_j},
};

// Compares the suite input's bytes with each listed exception's UTF-8 form; nullptr means the case
// is checked.
const char* known_difference(const std::string& input) {
  for (const auto& k : known_differences) {
    if (utf8(k.input) == input) return k.reason;
  }
  return nullptr;
}

// The host of "https://" + input + "/x", as the suites' harness tests it.
void check_hosts(const char* suite, bool escape_delimiters) {
  int total = 0;
  int passed = 0;
  for (const auto& c : load(suite)) {
    if (!c.is_object()) continue;
    std::string input = c.at("input").get<std::string>();
    if (input.empty()) continue;  // "https:///x" says nothing about hosts
    if (const char* reason = known_difference(input)) {
      std::cout << suite << ": not checked: " << json(input).dump() << ": " << reason << "\n";
      continue;
    }
    ++total;
    // Percent-encodes the characters that would end or split the host, so the whole input reaches
    // host parsing, which must decode it and then accept or reject it. For example, "a:b" becomes
    // "a%3Ab".
    if (escape_delimiters) {
      std::string escaped;
      for (char ch : input) {
        switch (ch) {
          case ':': escaped += "%3A"; break;
          case '/': escaped += "%2F"; break;
          case '?': escaped += "%3F"; break;
          case '#': escaped += "%23"; break;
          case '\\': escaped += "%5C"; break;
          default: escaped += ch;
        }
      }
      input = escaped;
    }
    const auto url = ParsedUrl::parse("https://" + input + "/x");
    const json& output = c.at("output");
    bool ok;
    // A null output means the host must be rejected, which here means the whole URL fails to
    // parse.
    if (output.is_null()) {
      ok = !url.has_value();
      EXPECT_FALSE(url.has_value()) << suite << " " << json(input).dump() << " gave " << (url ? url->host() : "");
    } else {
      // The path must still be "/x", so an input whose characters ended the host early and spilled
      // into the path does not count as a match.
      ok = url && url->host() == output.get<std::string>() && url->pathname() == "/x";
      EXPECT_TRUE(ok) << suite << " " << json(input).dump() << " expected " << output.dump() << " got "
                      << (url ? std::string(url->host()) : std::string(url.error().debug()));
    }
    passed += ok ? 1 : 0;
  }
  report(suite, passed, total);
}

// toascii.json inputs go in unescaped.
TEST(ToAscii, AsHostOfAnHttpsUrl) { check_hosts("toascii.json", false); }

TEST(IdnaTestV2, AsHostOfAnHttpsUrl) { check_hosts("IdnaTestV2.json", true); }

// The one-pass form answers for most real URLs; where it does, it must give
// exactly what the full parser gives.
TEST(FastPath, AgreesWithTheFullParser) {
  std::vector<std::string> inputs;
  for (const auto& c : load("urltestdata.json")) {
    if (c.is_object()) inputs.push_back(c.at("input").get<std::string>());
  }
  // A plain list with one URL a line; if the file is missing, the stream yields no lines and adds
  // nothing.
  std::ifstream list(std::string(NUVRA_CONFORMANCE_DIR) + "/url-bench/kasztp.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.rfind("\xef\xbb\xbf", 0) == 0) line.erase(0, 3);
    // Lines ending in \r\n lose the \r.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    inputs.push_back(line);
  }
  // Extra inputs with leading-zero ports, dot segments, an encoded dot, a default port and an
  // uppercase host.
  for (const char* extra : {"http://h:0080/", "http://.t:00/", "https://h/./x", "https://h/a/../b", "https://h/%2e/",
                            "https://h/.a/..b/...", "wss://h?x#y", "ftp://h:21", "https://H/"}) {
    inputs.emplace_back(extra);
  }
  int answered = 0;
  for (const auto& input : inputs) {
    // simple gives nothing for an input it cannot handle; only the inputs it answers are compared.
    const auto fast = nuvra::url::Serializer::simple(input);
    if (!fast) continue;
    ++answered;
    nuvra::url::UrlRecord record;
    // The full path parses with no base into a record and then serialises it. Both steps must
    // succeed for any input the one-pass form answered.
    ASSERT_TRUE(nuvra::url::basic_url_parse(input, nullptr, record).has_value()) << input;
    const auto full = nuvra::url::Serializer::serialize(record);
    ASSERT_TRUE(full.has_value()) << input;
    // Besides href, each stored offset and the port must match, since the accessors slice href by
    // them.
    EXPECT_EQ(full->href(), fast->href()) << input;
    EXPECT_EQ(full->path_start(), fast->path_start()) << input;
    EXPECT_EQ(full->query_start(), fast->query_start()) << input;
    EXPECT_EQ(full->fragment_start(), fast->fragment_start()) << input;
    EXPECT_EQ(full->host_end(), fast->host_end()) << input;
    EXPECT_EQ(full->port(), fast->port()) << input;
    EXPECT_TRUE(fast->validate()) << input;
  }
  std::cout << "one-pass form answered " << answered << " of " << inputs.size() << " inputs\n";
}

}  // namespace
