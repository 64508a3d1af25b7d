// The program icon file, and the default window icon that the build decodes from it.
#include <png.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "context/app_context.hpp"
#include "icons/default_window_icon.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole icon file from the source tree. A missing file gives an empty vector, and the
// first le call then throws std::out_of_range from at().
Bytes read_icon_file() {
  std::ifstream in(std::string(NUVRA_SOURCE_DIR) + "/icons/icon.ico", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads n bytes at at as a little-endian unsigned value: bytes 0x06 0x00 give 6. at()
// bounds-checks each byte.
std::uint32_t le(const Bytes& b, std::size_t at, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
  return v;
}

// One icon directory entry: the image size, its bit depth and the embedded image bytes.
struct Entry {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bits_per_pixel;
  Bytes image;
};

// Checks the 6-byte ICO header (reserved 0, type 1, image count) and parses the 16-byte entries
// that follow it.
std::vector<Entry> read_directory(const Bytes& ico) {
  EXPECT_EQ(le(ico, 0, 2), 0u);  // reserved
  EXPECT_EQ(le(ico, 2, 2), 1u);  // an icon, not a cursor
  std::vector<Entry> entries;
  const std::uint32_t count = le(ico, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entry i starts at 6 + 16*i, so the third entry starts at 38.
    const std::size_t at = 6 + 16 * std::size_t{i};
    const std::uint32_t size = le(ico, at + 8, 4);
    const std::uint32_t offset = le(ico, at + 12, 4);
    // Each image must lie inside the file before it is sliced out.
    EXPECT_LE(std::size_t{offset} + size, ico.size());
    // A stored width or height byte of 0 means 256, which one byte cannot hold.
    entries.push_back({ico.at(at) == 0 ? 256u : ico.at(at), ico.at(at + 1) == 0 ? 256u : ico.at(at + 1),
                       le(ico, at + 6, 2), Bytes(ico.begin() + offset, ico.begin() + offset + size)});
  }
  return entries;
}

// Defaults of -1 and an empty buffer mean a failed read makes the comparisons below fail rather
// than match by chance.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour_type = -1;
  int bit_depth = -1;
  int interlace = -1;
  Bytes rgba;
};

// An independent decode with libpng's own reader.
Decoded decode(const Bytes& image) {
  Decoded out;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, image.data(), image.size())) return out;
  // Asking for RGBA output converts whatever the PNG stores into 4 bytes per pixel, so the stored
  // colour type has to be read from the header below.
  png.format = PNG_FORMAT_RGBA;
  out.width = png.width;
  out.height = png.height;
  out.rgba.resize(PNG_IMAGE_SIZE(png));
  // A failed decode leaves rgba empty, which fails the size checks in the tests.
  if (!png_image_finish_read(&png, nullptr, out.rgba.data(), 0, nullptr)) out.rgba.clear();
  // The header fields as stored: IHDR follows the 8-byte signature and 8 bytes of chunk head.
  if (image.size() >= 29 && std::memcmp(image.data() + 12, "IHDR", 4) == 0) {
    // IHDR data starts at offset 16. Bit depth is at 24, colour type at 25 and interlace at 28,
    // hence the 29-byte minimum.
    out.bit_depth = image[24];
    out.colour_type = image[25];
    out.interlace = image[28];
  }
  return out;
}

// The order matters too, because DefaultWindowIcon takes the first entry as the 32-pixel image.
TEST(ProgramIcon, HoldsSixPngImagesThe32PixelOneFirst) {
  const auto entries = read_directory(read_icon_file());
  std::vector<std::uint32_t> sizes;
  for (const Entry& e : entries) {
    EXPECT_EQ(e.width, e.height);
    sizes.push_back(e.width);
  }
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{32, 16, 24, 48, 64, 256}));
}

TEST(ProgramIcon, EveryImageIsAn8BitOpaqueRgbaPngWithoutInterlacing) {
  for (const Entry& e : read_directory(read_icon_file())) {
    SCOPED_TRACE(e.width);
    ASSERT_GE(e.image.size(), 8u);
    // png_sig_cmp returns 0 when the first 8 bytes are the PNG signature.
    EXPECT_EQ(png_sig_cmp(e.image.data(), 0, 8), 0);
    EXPECT_EQ(e.bits_per_pixel, 32u);
    const Decoded d = decode(e.image);
    EXPECT_EQ(d.colour_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(d.bit_depth, 8);
    EXPECT_EQ(d.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(d.width, e.width);
    EXPECT_EQ(d.height, e.height);
    // Four bytes per pixel: 32 by 32 gives 4096.
    ASSERT_EQ(d.rgba.size(), std::size_t{e.width} * e.height * 4);
    // Starting at index 3 and stepping by 4 visits each alpha byte, and each pixel must be fully
    // opaque.
    for (std::size_t i = 3; i < d.rgba.size(); i += 4) ASSERT_EQ(d.rgba[i], 255) << "pixel " << i / 4;
  }
}

TEST(DefaultWindowIcon, IsTheDecoded32PixelImageOfTheIconFile) {
  const auto entries = read_directory(read_icon_file());
  ASSERT_FALSE(entries.empty());
  const Decoded first = decode(entries.front().image);
  // 4096 is 32 * 32 * 4, so the first entry must be the 32-pixel image.
  ASSERT_EQ(first.rgba.size(), 4096u);

  // The asset table is empty, so the icon can only come from compiled-in data.
  const auto context = korvane::build_app_context(nuvra::assets::AssetTable{});
  ASSERT_TRUE(context.default_window_icon.has_value());
  const auto& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  const auto bytes = icon.bytes();
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first.rgba.begin(), first.rgba.end()));
  // Borrowed from the compiled-in table, not copied.
  EXPECT_EQ(bytes.data(), korvane::default_window_icon_rgba.data());
  // An empty asset table gives no program icon, only the default window icon.
  EXPECT_FALSE(context.app_icon.has_value());
}

}  // namespace
