#pragma once
// Semantic Versioning 2.0.0 version texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace nuvra::assets {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers after "-" and after "+", without the sign; empty when absent.
  std::string pre_release;
  std::string build;

  friend bool operator==(const Version&, const Version&) = default;
};

struct VersionError {
  enum class Kind {
    empty,                 // the text is empty
    unexpected_end,        // the text stops where a part was expected
    unexpected_character,  // a character that no part allows here
    leading_zero,          // a number or numeric pre-release identifier starting with "0"
    overflow,              // a number above 2^64 - 1
    empty_identifier,      // "-", "+" or "." not followed by an identifier
  };
  enum class Part { major, minor, patch, pre_release, build };

  Kind kind = Kind::empty;
  Part part = Part::major;
  std::size_t position = 0;  // byte offset of the failure in the text

  // Names the failure, the part and the position, e.g.
  // "invalid leading zero in minor version number at position 2".
  std::string debug() const;
};

tl::expected<Version, VersionError> parse_version(std::string_view text);

}  // namespace nuvra::assets
