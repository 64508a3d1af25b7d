/*
 * Reads a header's decimal digits as an unsigned 32-bit number.
 */
#include "nuvra/ipc/numeric_header.hpp"

namespace nuvra::ipc {

std::optional<std::uint32_t> parse_u32_header(std::string_view value) {
  if (value.starts_with('+')) {
    value.remove_prefix(1);
  }
  if (value.empty()) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // The check after every digit keeps number at most UINT32_MAX before the next multiply, so the
    // 64-bit value never overflows: "4294967296" fails on its last digit.
    if (number > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(number);
}

}  // namespace nuvra::ipc
