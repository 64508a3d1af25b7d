#pragma once
// An image as 8-bit RGBA pixel rows, top to bottom, with its width and height.
#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace nuvra::assets {

struct RgbaIcon {
  // Borrowed static pixels (never released) or an owned copy; width * height * 4 bytes.
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::span<const std::uint8_t> bytes() const {
    return std::visit([](const auto& b) { return std::span<const std::uint8_t>(b); }, rgba);
  }

  friend bool operator==(const RgbaIcon& a, const RgbaIcon& b) {
    auto x = a.bytes();
    auto y = b.bytes();
    return a.width == b.width && a.height == b.height &&
           std::equal(x.begin(), x.end(), y.begin(), y.end());
  }
};

}  // namespace nuvra::assets
