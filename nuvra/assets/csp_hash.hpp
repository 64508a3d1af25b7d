#pragma once
// A content-security hash of an embedded page: script hashes go into "script-src", style hashes
// into "style-src".
#include <cstdint>
#include <string_view>

namespace nuvra::assets {

struct CspHash {
  enum class Kind : std::uint32_t { script = 0, style = 1 };
  Kind kind = Kind::script;
  std::string_view hash;  // borrowed static text

  friend bool operator==(const CspHash&, const CspHash&) = default;
};

}  // namespace nuvra::assets
