/*
 * Tests parse_version against a conformance corpus of valid and invalid version texts, and against
 * fixed cases for field values and errors. Each valid text must parse and rebuild to the same text
 * from major, minor, patch, pre-release and build. The exception is a text whose core number
 * exceeds 64 bits, which must fail with an overflow error. The error cases pin the kind, the part
 * being read, the zero-based position and the debug text.
 */
#include "nuvra/assets/semver.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nuvra::assets::parse_version;
using nuvra::assets::Version;
using Kind = nuvra::assets::VersionError::Kind;
using Part = nuvra::assets::VersionError::Part;

nlohmann::json load_corpus() {
  // NUVRA_CONFORMANCE_DIR is a string literal joined to the path at compile time.
  std::ifstream file(NUVRA_CONFORMANCE_DIR "/semver/semver-corpus.json");
  EXPECT_TRUE(file) << "cannot open the version corpus";
  // If the file did not open, parse throws on the empty stream, so the failed expectation above is
  // followed by an exception.
  return nlohmann::json::parse(file);
}

// True when one of the three core numbers, read as decimal digits, is above 2^64 - 1.
bool core_exceeds_64_bits(const std::string& text) {
  // 2^64 - 1 in decimal; digit strings of equal length compare in the same order as their numbers.
  const std::string max = "18446744073709551615";
  // The core ends at the first - or +; with neither, find returns npos and substr takes the whole
  // text.
  const std::string core = text.substr(0, text.find_first_of("-+"));
  std::size_t start = 0;
  // The <= lets the part after the last dot be checked: for 1.2.3, start goes 0, 2, 4, then 6,
  // which is past the size of 5 and stops the loop.
  while (start <= core.size()) {
    const std::size_t end = std::min(core.find('.', start), core.size());
    const std::string digits = core.substr(start, end - start);
    // Longer than twenty digits, or twenty digits above the maximum; valid texts have no leading
    // zeros, so length reflects size.
    if (digits.size() > max.size() || (digits.size() == max.size() && digits > max)) return true;
    start = end + 1;
  }
  return false;
}

TEST(ParseVersion, CorpusValidTextsParse) {
  const auto corpus = load_corpus();
  for (const char* list : {"valid", "extra_valid"}) {
    ASSERT_FALSE(corpus.at(list).empty()) << list;
    for (const auto& entry : corpus.at(list)) {
      const auto text = entry.get<std::string>();
      const auto version = parse_version(text);
      if (core_exceeds_64_bits(text)) {
        // Well-formed, but the numbers are unsigned 64-bit: too large a number is an error.
        ASSERT_FALSE(version) << text;
        EXPECT_EQ(version.error().kind, Kind::overflow) << text;
        continue;
      }
      ASSERT_TRUE(version) << text << ": " << version.error().debug();
      // The parts put back together give the text again.
      std::string joined = std::to_string(version->major) + "." + std::to_string(version->minor) +
                           "." + std::to_string(version->patch);
      if (!version->pre_release.empty()) joined += "-" + version->pre_release;
      if (!version->build.empty()) joined += "+" + version->build;
      // Rejoining gives back the text only if the pre-release and build parts are kept exactly as
      // written.
      EXPECT_EQ(joined, text);
    }
  }
}

TEST(ParseVersion, CorpusInvalidTextsFail) {
  const auto corpus = load_corpus();
  ASSERT_FALSE(corpus.at("invalid").empty());
  for (const auto& entry : corpus.at("invalid")) {
    const auto text = entry.get<std::string>();
    const auto version = parse_version(text);
    EXPECT_FALSE(version) << text;
  }
}

TEST(ParseVersion, Fields) {
  struct Case {
    const char* text;
    Version expected;
  };
  const Case cases[] = {
      {"0.1.4", {0, 1, 4, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.1.2-prerelease+meta", {1, 1, 2, "prerelease", "meta"}},
      {"1.1.2+meta-valid", {1, 1, 2, "", "meta-valid"}},
      {"1.0.0-alpha.beta.1", {1, 0, 0, "alpha.beta.1", ""}},
      {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", {1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"}},
      {"1.0.0+0.build.1-rc.10000aaa-kk-0.1", {1, 0, 0, "", "0.build.1-rc.10000aaa-kk-0.1"}},
      {"1.0.0-0", {1, 0, 0, "0", ""}},
      {"1.0.0+007", {1, 0, 0, "", "007"}},
      {"18446744073709551615.0.18446744073709551615",
       {18446744073709551615u, 0, 18446744073709551615u, "", ""}},
  };
  for (const auto& c : cases) {
    const auto version = parse_version(c.text);
    ASSERT_TRUE(version) << c.text << ": " << version.error().debug();
    EXPECT_EQ(*version, c.expected) << c.text;
  }
}

TEST(ParseVersion, ErrorsNameTheFailure) {
  struct Case {
    std::string text;
    Kind kind;
    Part part;
    std::size_t position;
    const char* debug;
  };
  // Positions are zero-based byte offsets: in 1.02.3 the minor starts at 2, and in 1.2.3-a..1 the
  // empty identifier is at 8, just after the dot at 7. The string built with an explicit length
  // keeps its trailing NUL byte, which a plain literal would drop.
  const Case cases[] = {
      {"", Kind::empty, Part::major, 0, "empty string, expected a semantic version"},
      {"1.2", Kind::unexpected_end, Part::minor, 3,
       "unexpected end of input while parsing minor version number at position 3"},
      {"1.2.", Kind::unexpected_end, Part::patch, 4,
       "unexpected end of input while parsing patch version number at position 4"},
      {"v1.2.3", Kind::unexpected_character, Part::major, 0,
       "unexpected character while parsing major version number at position 0"},
      {"1.02.3", Kind::leading_zero, Part::minor, 2,
       "invalid leading zero in minor version number at position 2"},
      {"1.2.3-01", Kind::leading_zero, Part::pre_release, 6,
       "invalid leading zero in pre-release identifier at position 6"},
      {"1.2.3-a..1", Kind::empty_identifier, Part::pre_release, 8,
       "empty pre-release identifier at position 8"},
      {"1.2.3+", Kind::unexpected_end, Part::build, 6,
       "unexpected end of input while parsing build metadata identifier at position 6"},
      {"1.2.3+a+b", Kind::unexpected_character, Part::build, 7,
       "unexpected character while parsing build metadata identifier at position 7"},
      {"1.2.3-a_b", Kind::unexpected_character, Part::pre_release, 7,
       "unexpected character while parsing pre-release identifier at position 7"},
      {"1.2.3.4", Kind::unexpected_character, Part::patch, 5,
       "unexpected character while parsing patch version number at position 5"},
      {"1.2.3 ", Kind::unexpected_character, Part::patch, 5,
       "unexpected character while parsing patch version number at position 5"},
      {" 1.2.3", Kind::unexpected_character, Part::major, 0,
       "unexpected character while parsing major version number at position 0"},
      {std::string("1.2.3\0", 6), Kind::unexpected_character, Part::patch, 5,
       "unexpected character while parsing patch version number at position 5"},
      {"1.18446744073709551616.0", Kind::overflow, Part::minor, 2,
       "value of minor version number at position 2 exceeds 18446744073709551615"},
  };
  for (const auto& c : cases) {
    const auto version = parse_version(c.text);
    ASSERT_FALSE(version) << c.text;
    EXPECT_EQ(version.error().kind, c.kind) << c.text;
    EXPECT_EQ(version.error().part, c.part) << c.text;
    EXPECT_EQ(version.error().position, c.position) << c.text;
    EXPECT_EQ(version.error().debug(), c.debug) << c.text;
  }
}

}  // namespace
