#pragma once
// For death tests, whose expected output is a regular expression.
#include <string>
#include <string_view>

namespace nuvra::test {

// `text` as a regular expression that matches only itself.
inline std::string regex_literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace nuvra::test
