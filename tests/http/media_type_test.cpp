#include "nuvra/http/media_type.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nuvra::http::MediaType;
using nuvra::http::MediaTypeError;
using nuvra::http::parse_media_type;
using nuvra::http::serialize_media_type;

// The suites write byte strings as JSON strings of code points U+0000..U+00FF. nlohmann hands
// them over as UTF-8; turn each code point back into its byte, or nothing when one is above U+00FF.
std::optional<std::string> isomorphic_encode(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      i += 1;
    } else if (lead == 0xc2 || lead == 0xc3) {
      const auto trail = static_cast<unsigned char>(utf8[i + 1]);
      bytes += static_cast<char>(((lead & 0x1f) << 6) | (trail & 0x3f));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

// Runs every case with a byte form; returns the inputs that have none.
std::vector<std::string> run_suite(const char* path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot open " << path;
  const auto suite = nlohmann::json::parse(file);
  std::vector<std::string> without_byte_form;
  for (const auto& entry : suite) {
    if (!entry.is_object()) continue;  // comment
    const auto input_text = entry.at("input").get<std::string>();
    const auto input = isomorphic_encode(input_text);
    if (!input) {
      // A header value is bytes: the harness's header path refuses a value with a code point
      // above U+00FF (a TypeError from the Request and Response constructors) before anything
      // is parsed. Such an input has no byte form for our parser either, so it is left out
      // here and the caller checks that these are the only inputs left out.
      without_byte_form.push_back(input_text);
      continue;
    }
    const auto parsed = parse_media_type(*input);
    const auto& output = entry.at("output");
    if (output.is_null()) {
      EXPECT_FALSE(parsed) << "input: " << input_text << " parsed as "
                           << serialize_media_type(*parsed);
      continue;
    }
    const auto expected = isomorphic_encode(output.get<std::string>());
    if (!parsed || !expected) {
      ADD_FAILURE() << "input: " << input_text << " did not parse";
      continue;
    }
    const std::string serialized = serialize_media_type(*parsed);
    EXPECT_EQ(serialized, *expected) << "input: " << input_text;
    // Serializing is a fixed point of parsing.
    const auto reparsed = parse_media_type(serialized);
    EXPECT_TRUE(reparsed && *reparsed == *parsed) << serialized;
  }
  return without_byte_form;
}

TEST(MediaTypeSuite, MimeTypes) {
  const std::vector<std::string> expected{"x/x;test=\xef\xbf\xbd;x=x", "\xc4\x80/\xc4\x80"};
  EXPECT_EQ(run_suite(NUVRA_CONFORMANCE_DIR "/mimesniff/mime-types.json"), expected);
}

TEST(MediaTypeSuite, GeneratedMimeTypes) {
  EXPECT_TRUE(run_suite(NUVRA_CONFORMANCE_DIR "/mimesniff/generated-mime-types.json").empty());
}

TEST(MediaType, RecordAndEssence) {
  const auto parsed = parse_media_type(" Text/HTML ; Charset=\"utf-8\" ;q=1;charset=latin1; x=\"\"");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->type, "text");
  EXPECT_EQ(parsed->subtype, "html");
  EXPECT_EQ(parsed->essence(), "text/html");
  const std::vector<std::pair<std::string, std::string>> parameters{
      {"charset", "utf-8"}, {"q", "1"}, {"x", ""}};
  EXPECT_EQ(parsed->parameters, parameters);
  EXPECT_EQ(serialize_media_type(*parsed), "text/html;charset=utf-8;q=1;x=\"\"");
}

TEST(MediaType, Failures) {
  struct Case {
    std::string input;
    MediaTypeError error;
  };
  const Case cases[] = {
      {"", MediaTypeError::invalid_type},
      {" \t\r\n", MediaTypeError::invalid_type},
      {"/json", MediaTypeError::invalid_type},
      {"te xt/plain", MediaTypeError::invalid_type},
      {"application", MediaTypeError::missing_subtype},
      {"application/", MediaTypeError::invalid_subtype},
      {"application/ ;x=y", MediaTypeError::invalid_subtype},
      {"application/js on", MediaTypeError::invalid_subtype},
      {"text/plain\xa0", MediaTypeError::invalid_subtype},
      {std::string("text/pl\0ain", 11), MediaTypeError::invalid_subtype},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_media_type(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_EQ(parsed.error(), c.error) << c.input;
  }
}

TEST(CollectHttpQuotedString, ValueAndSpan) {
  struct Case {
    std::string input;
    std::size_t start;
    std::string value;
    std::string span;
    std::size_t end;
  };
  const Case cases[] = {
      {"\"\\", 0, "\\", "\"\\", 2},
      {"\"Hello\" World", 0, "Hello", "\"Hello\"", 7},
      {"\"Hello \\\\ World\\\"\"", 0, "Hello \\ World\"", "\"Hello \\\\ World\\\"\"", 18},
      {"x=\"a\\bc", 2, "abc", "\"a\\bc", 7},
      {"\"\"", 0, "", "\"\"", 2},
  };
  for (const auto& c : cases) {
    std::size_t position = c.start;
    EXPECT_EQ(nuvra::http::collect_http_quoted_string(c.input, position, true), c.value) << c.input;
    EXPECT_EQ(position, c.end) << c.input;
    position = c.start;
    EXPECT_EQ(nuvra::http::collect_http_quoted_string(c.input, position, false), c.span) << c.input;
    EXPECT_EQ(position, c.end) << c.input;
  }
}

}  // namespace
