#pragma once
// "Domain to ASCII" of the URL Standard: UTS 46 ToASCII through ICU.
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::url {

// `domain` is UTF-8 (ill-formed sequences fail). An all-ASCII domain is only
// lower-cased. Nothing on failure, including an empty result; the forbidden
// domain code points are checked by the caller.
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

// True when `domain` needs UTS 46 processing beyond ASCII and the system cannot provide it (a
// Windows without icu.dll): its failure says nothing about the domain itself.
[[nodiscard]] bool uts46_unavailable_for(std::string_view domain);

}  // namespace nuvra::url
