#pragma once
// Percent-decoding and the percent-encode sets of the URL Standard.
#include <string>
#include <string_view>

namespace nuvra::url {

// Replaces each "%XY" (two hex digits) by its byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace nuvra::url
