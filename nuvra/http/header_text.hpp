#pragma once
// Header values that can be read as text.
#include <string_view>

namespace nuvra::http {

// Every byte is a tab or in " " to "~".
bool is_printable_ascii(std::string_view value);

}  // namespace nuvra::http
