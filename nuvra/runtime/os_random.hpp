#pragma once
// Random bytes from the operating system's source.
#include <cstddef>
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::runtime {

// Fills out completely, or reports the system's error.
tl::expected<void, OsError> fill_os_random(std::span<std::uint8_t> out);

}  // namespace nuvra::runtime
