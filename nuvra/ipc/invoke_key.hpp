#pragma once
// The per-run invoke key: 16 random bytes in Z85, 20 characters.
#include <array>
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::ipc {

std::string invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes);

// Draws the bytes from the operating system's random source.
tl::expected<std::string, nuvra::runtime::OsError> generate_invoke_key();

}  // namespace nuvra::ipc
