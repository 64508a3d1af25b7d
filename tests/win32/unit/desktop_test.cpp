#include "nuvra/win32/desktop.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace nuvra::win32 {
namespace {

// The icon's colour bitmap read back as 32-bit rows, top to bottom.
std::vector<std::uint8_t> pixels_of(HICON icon, int size) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = size;
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), out.data(), &bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

TEST(IconFromRgba, KeepsEveryPixelInTheSystemsByteOrder) {
  constexpr int size = 4;
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < size * size; ++i) {
    rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 10), 0x20, 0xF0, 0xFF});
  }
  assets::RgbaIcon icon{rgba, size, size};
  HICON handle = icon_from_rgba(icon);
  ASSERT_NE(handle, nullptr);
  const auto bgra = pixels_of(handle, size);
  DestroyIcon(handle);
  ASSERT_EQ(bgra.size(), rgba.size());
  for (std::size_t p = 0; p < rgba.size(); p += 4) {
    EXPECT_EQ(bgra[p + 0], rgba[p + 2]) << "blue of pixel " << p / 4;
    EXPECT_EQ(bgra[p + 1], rgba[p + 1]) << "green of pixel " << p / 4;
    EXPECT_EQ(bgra[p + 2], rgba[p + 0]) << "red of pixel " << p / 4;
    EXPECT_EQ(bgra[p + 3], rgba[p + 3]) << "alpha of pixel " << p / 4;
  }
}

TEST(IconFromRgba, RefusesATableThatDoesNotMatchItsSize) {
  const std::vector<std::uint8_t> short_table(15, 0xFF);
  EXPECT_EQ(icon_from_rgba(assets::RgbaIcon{short_table, 2, 2}), nullptr);
  EXPECT_EQ(icon_from_rgba(assets::RgbaIcon{std::vector<std::uint8_t>{}, 0, 0}), nullptr);
}

// Sets the user's app theme value for one test and puts the old state back after it.
class AppTheme : public ::testing::Test {
 protected:
  static constexpr const wchar_t* key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  void SetUp() override {
    DWORD size = sizeof(saved_);
    had_value_ = RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                              nullptr, &saved_, &size) == ERROR_SUCCESS;
  }
  void TearDown() override {
    if (had_value_) {
      set(saved_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    }
  }
  static void set(DWORD light) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light,
                              sizeof(light)),
              ERROR_SUCCESS);
  }
  DWORD saved_ = 0;
  bool had_value_ = false;
};

TEST_F(AppTheme, DarkOnlyWhenTheUsersAppsAreNotLight) {
  set(0);
  EXPECT_TRUE(dark_app_theme());
  set(1);
  EXPECT_FALSE(dark_app_theme());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
  EXPECT_FALSE(dark_app_theme()) << "no value: light";
}

}  // namespace
}  // namespace nuvra::win32
