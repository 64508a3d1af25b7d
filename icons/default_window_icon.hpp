#pragma once
// The default window icon: the 32 by 32 image of icons/icon.ico as RGBA rows, top to bottom,
// decoded from the icon file when the program is built.
#include <array>
#include <cstdint>

namespace korvane {

inline constexpr std::uint32_t default_window_icon_size = 32;

extern const std::array<std::uint8_t, 4096> default_window_icon_rgba;

}  // namespace korvane
