/*
 * Converts between bytes and Z85 text. Each group of four bytes is read big-endian as one 32-bit
 * value and becomes five base-85 digits, most significant first. Decoding reverses this through a
 * reverse lookup table built at compile time. Both directions reject input that is not a whole
 * number of groups, and every error carries an offset.
 */
#include "nuvra/ipc/z85.hpp"

#include <array>

namespace nuvra::ipc {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

// Marks bytes outside the alphabet in the reverse table; 0xff can never be a real digit, since
// digits run from 0 to 84.
constexpr std::uint8_t no_digit = 0xff;

constexpr std::array<std::uint8_t, 256> make_digit_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = no_digit;
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> digit_of = make_digit_table();

}  // namespace

std::string Z85Error::debug() const {
  switch (kind) {
    case Kind::bad_length:
      return "Z85 input length " + std::to_string(position) + " is not a whole number of groups";
    case Kind::bad_character:
      return "invalid Z85 character at offset " + std::to_string(position);
    case Kind::group_overflow:
      return "Z85 group at offset " + std::to_string(position) + " exceeds 32 bits";
  }
  return "Z85 error";
}

tl::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) return tl::unexpected(Z85Error{Z85Error::Kind::bad_length, data.size()});
  // Empty input passes the length check and yields an empty string.
  std::string out(data.size() / 4 * 5, '\0');
  for (std::size_t group = 0; group < data.size() / 4; ++group) {
    const std::uint8_t* in = data.data() + group * 4;
    std::uint32_t value = std::uint32_t{in[0]} << 24 | std::uint32_t{in[1]} << 16 |
                          std::uint32_t{in[2]} << 8 | std::uint32_t{in[3]};
    // Fills the group's five characters from the last one backwards, so the least significant
    // digit lands last; a value of 85 gives the digits 0,0,0,1,0.
    for (std::size_t i = 5; i-- > 0;) {
      out[group * 5 + i] = alphabet[value % 85];
      value /= 85;
    }
  }
  return out;
}

tl::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return tl::unexpected(Z85Error{Z85Error::Kind::bad_length, text.size()});
  std::vector<std::uint8_t> out(text.size() / 5 * 4);
  for (std::size_t group = 0; group < text.size() / 5; ++group) {
    // 85^5 - 1 < 2^64, so a 64-bit sum cannot wrap before the range check.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::size_t at = group * 5 + i;
      const std::uint8_t digit = digit_of[static_cast<unsigned char>(text[at])];
      if (digit == no_digit) return tl::unexpected(Z85Error{Z85Error::Kind::bad_character, at});
      value = value * 85 + digit;
    }
    // Five digits can reach 85^5 - 1, about 4.44 billion, which is above the 32-bit maximum; such
    // a group is rejected at its starting offset.
    if (value > 0xffffffffu) {
      return tl::unexpected(Z85Error{Z85Error::Kind::group_overflow, group * 5});
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // Byte i takes bits 31-8i down to 24-8i, so byte 0 is the most significant, which matches
      // the encoder.
      out[group * 4 + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
  }
  return out;
}

}  // namespace nuvra::ipc
