/*
 * Looks up headers by name with a linear scan, returning the first match as a view into the list.
 */
#include "nuvra/http/exchange.hpp"

#include <algorithm>

namespace nuvra::http {
namespace {

char ascii_lower(char c) {
  // Only A to Z fold, so non-ASCII bytes must match exactly.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

}  // namespace

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (same_name(header.name, name)) {
      return header.value;
    }
  }
  return std::nullopt;
}

}  // namespace nuvra::http
