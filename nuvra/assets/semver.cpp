/*
 * Parses a Semantic Versioning text in one pass with a Parser that keeps a position and the last
 * failure: each step returns false after fail() records the kind, part and offset, and parse()
 * turns that record into the error. parse_version makes a fresh Parser per call, so nothing is
 * shared between calls.
 */
#include "nuvra/assets/semver.hpp"

#include <array>
#include <limits>

namespace nuvra::assets {
namespace {

using Kind = VersionError::Kind;
using Part = VersionError::Part;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string_view part_name(Part part) {
  constexpr std::array<std::string_view, 5> names{
      "major version number", "minor version number", "patch version number",
      "pre-release identifier", "build metadata identifier"};
  // Indexes by the Part's value, so the names follow the enum's declaration order.
  return names[static_cast<std::size_t>(part)];
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  tl::expected<Version, VersionError> parse() {
    if (text_.empty()) {
      // An empty text is reported as its own kind, before any part is tried.
      fail(Kind::empty, Part::major);
      return tl::unexpected(error_);
    }
    Version version;
    if (!number(Part::major, version.major) || !expect('.', Part::major) ||
        !number(Part::minor, version.minor) || !expect('.', Part::minor) ||
        !number(Part::patch, version.patch)) {
      return tl::unexpected(error_);
    }
    if (peek() == '-') {
      ++position_;
      if (!identifiers(Part::pre_release, version.pre_release)) return tl::unexpected(error_);
    }
    if (peek() == '+') {
      ++position_;
      if (!identifiers(Part::build, version.build)) return tl::unexpected(error_);
    }
    if (position_ != text_.size()) {
      // Names the last part parsed; e.g. "1.2.3x" fails as an unexpected character after the
      // patch, at position 5.
      const Part after = !version.build.empty()         ? Part::build
                         : !version.pre_release.empty() ? Part::pre_release
                                                        : Part::patch;
      fail(Kind::unexpected_character, after);
      return tl::unexpected(error_);
    }
    return version;
  }

 private:
  char peek() const { return position_ < text_.size() ? text_[position_] : '\0'; }
  bool at_end() const { return position_ >= text_.size(); }

  // Records the failure at the current position; false, for the caller to return.
  bool fail(Kind kind, Part part) {
    error_ = VersionError{kind, part, position_};
    return false;
  }

  bool expect(char c, Part part) {
    if (at_end()) return fail(Kind::unexpected_end, part);
    if (text_[position_] != c) return fail(Kind::unexpected_character, part);
    ++position_;
    return true;
  }

  bool number(Part part, std::uint64_t& out) {
    if (at_end()) return fail(Kind::unexpected_end, part);
    if (!is_digit(peek())) return fail(Kind::unexpected_character, part);
    const std::size_t start = position_;
    // A lone "0" passes, as in "0.1.0"; "01" fails at the zero.
    if (peek() == '0' && position_ + 1 < text_.size() && is_digit(text_[position_ + 1])) {
      return fail(Kind::leading_zero, part);
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Rejects a digit before value * 10 + digit can wrap: 1844674407370955161 followed by 5
      // gives exactly 2^64 - 1, while followed by 6 it overflows.
      if (value > (max - digit) / 10) {
        // The error points at the number's first digit, not where it overflowed.
        position_ = start;
        return fail(Kind::overflow, part);
      }
      value = value * 10 + digit;
      ++position_;
    }
    out = value;
    return true;
  }

  // One or more dot-separated identifiers; pre-release numeric ones take no leading zero.
  bool identifiers(Part part, std::string& out) {
    const std::size_t start = position_;
    while (true) {
      const std::size_t begin = position_;
      bool all_digits = true;
      while (is_identifier_character(peek())) {
        all_digits = all_digits && is_digit(peek());
        ++position_;
      }
      // No identifier here: "1.2.3-" ends early at 6, "1.2.3-a..b" has an empty one at 8, and any
      // other character is unexpected.
      if (position_ == begin) {
        if (at_end()) return fail(Kind::unexpected_end, part);
        const bool separator = peek() == '.' || peek() == '+';
        return fail(separator ? Kind::empty_identifier : Kind::unexpected_character, part);
      }
      // Only all-digit pre-release identifiers longer than one character: "-01" fails, while "-0",
      // "-0a" and build "+01" pass.
      if (part == Part::pre_release && all_digits && text_[begin] == '0' && position_ - begin > 1) {
        position_ = begin;
        return fail(Kind::leading_zero, part);
      }
      // Stops at any other character, such as the "+" after a pre-release, leaving it for parse().
      if (peek() != '.') break;
      ++position_;
    }
    // Keeps the identifiers with their dots but without the leading sign.
    out.assign(text_.substr(start, position_ - start));
    return true;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  VersionError error_;
};

}  // namespace

std::string VersionError::debug() const {
  const std::string where = std::string(part_name(part)) + " at position " + std::to_string(position);
  switch (kind) {
    case Kind::empty:
      return "empty string, expected a semantic version";
    case Kind::unexpected_end:
      return "unexpected end of input while parsing " + where;
    case Kind::unexpected_character:
      return "unexpected character while parsing " + where;
    case Kind::leading_zero:
      return "invalid leading zero in " + where;
    case Kind::overflow:
      return "value of " + where + " exceeds 18446744073709551615";
    case Kind::empty_identifier:
      return "empty " + where;
  }
  // Reached only for a kind value outside the enumerators.
  return "invalid semantic version";
}

tl::expected<Version, VersionError> parse_version(std::string_view text) {
  return Parser(text).parse();
}

}  // namespace nuvra::assets
