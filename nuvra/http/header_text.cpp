/*
 * Accepts tab and bytes 0x20 to 0x7E only; an empty value passes.
 */
#include "nuvra/http/header_text.hpp"

#include <algorithm>

namespace nuvra::http {

bool is_printable_ascii(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= ' ' && c <= '~'); });
}

}  // namespace nuvra::http
