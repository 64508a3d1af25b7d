#pragma once
// Z85: four bytes to five printable characters, big-endian, base 85.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace nuvra::ipc {

struct Z85Error {
  enum class Kind {
    bad_length,      // not a whole number of groups (4 bytes, or 5 characters)
    bad_character,   // a character outside the alphabet
    group_overflow,  // five characters whose value exceeds 2^32 - 1
  };
  Kind kind = Kind::bad_length;
  // Offset of the offending character or group; the input length for bad_length.
  std::size_t position = 0;

  std::string debug() const;
};

tl::expected<std::string, Z85Error> z85_encode(std::span<const std::uint8_t> data);
tl::expected<std::vector<std::uint8_t>, Z85Error> z85_decode(std::string_view text);

}  // namespace nuvra::ipc
