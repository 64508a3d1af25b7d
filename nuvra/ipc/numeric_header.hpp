#pragma once
// Header values that carry a decimal unsigned 32-bit number.
#include <cstdint>
#include <optional>
#include <string_view>

namespace nuvra::ipc {

// Digits, with one optional leading "+"; nothing when empty, signed otherwise or out of range.
std::optional<std::uint32_t> parse_u32_header(std::string_view value);

}  // namespace nuvra::ipc
