#include "nuvra/ipc/z85.hpp"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nuvra::ipc::z85_decode;
using nuvra::ipc::z85_encode;
using Kind = nuvra::ipc::Z85Error::Kind;
using Bytes = std::vector<std::uint8_t>;

Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

nlohmann::json load_vectors() {
  std::ifstream file(NUVRA_CONFORMANCE_DIR "/z85/z85-vectors.json");
  EXPECT_TRUE(file) << "cannot open the Z85 vectors";
  return nlohmann::json::parse(file);
}

TEST(Z85, VectorsHoldBothWays) {
  const auto vectors = load_vectors();
  ASSERT_FALSE(vectors.at("cases").empty());
  for (const auto& c : vectors.at("cases")) {
    const Bytes bytes = from_hex(c.at("hex").get<std::string>());
    const auto text = c.at("z85").get<std::string>();
    const auto encoded = z85_encode(bytes);
    ASSERT_TRUE(encoded) << text;
    EXPECT_EQ(*encoded, text);
    const auto decoded = z85_decode(text);
    ASSERT_TRUE(decoded) << text << ": " << decoded.error().debug();
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

TEST(Z85, EveryAlphabetCharacterDecodesToItsValue) {
  // "0000" followed by one character is that character's value.
  const auto alphabet = load_vectors().at("alphabet").get<std::string>();
  ASSERT_EQ(alphabet.size(), 85u);
  for (std::size_t value = 0; value < alphabet.size(); ++value) {
    const auto decoded = z85_decode(std::string("0000") + alphabet[value]);
    ASSERT_TRUE(decoded) << alphabet[value];
    EXPECT_EQ(*decoded, (Bytes{0, 0, 0, static_cast<std::uint8_t>(value)})) << alphabet[value];
  }
}

TEST(Z85, EmptyInputIsEmptyBothWays) {
  EXPECT_EQ(z85_encode(Bytes{}).value(), "");
  EXPECT_TRUE(z85_decode("").value().empty());
}

TEST(Z85, EncodeRejectsPartialGroups) {
  for (std::size_t size : {1u, 2u, 3u, 5u, 15u, 17u}) {
    const auto result = z85_encode(Bytes(size, 0x42));
    ASSERT_FALSE(result) << size;
    EXPECT_EQ(result.error().kind, Kind::bad_length);
    EXPECT_EQ(result.error().position, size);
  }
}

TEST(Z85, DecodeErrors) {
  struct Case {
    std::string text;
    Kind kind;
    std::size_t position;
  };
  const Case cases[] = {
      {"Hell", Kind::bad_length, 4},
      {"HelloWorl", Kind::bad_length, 9},
      {"HelloWorld!", Kind::bad_length, 11},
      {"Hel\"o", Kind::bad_character, 3},
      {"HelloWor~d", Kind::bad_character, 8},
      {"Hello Worl", Kind::bad_character, 5},
      {std::string("Hel\0o", 5), Kind::bad_character, 3},
      {"Hell\xc3", Kind::bad_character, 4},
      {"Hell\xc3\xa9", Kind::bad_length, 6},
      // "%nSc0" is 2^32 - 1; one more, and the largest group, overflow.
      {"%nSc1", Kind::group_overflow, 0},
      {"00000#####", Kind::group_overflow, 5},
  };
  for (const auto& c : cases) {
    const auto result = z85_decode(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().kind, c.kind) << c.text;
    EXPECT_EQ(result.error().position, c.position) << c.text;
    EXPECT_FALSE(result.error().debug().empty());
  }
}

TEST(Z85, LargestGroupRoundTrips) {
  EXPECT_EQ(z85_decode("%nSc0").value(), (Bytes{0xff, 0xff, 0xff, 0xff}));
}

}  // namespace
