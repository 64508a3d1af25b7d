#include "nuvra/win32/desktop.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nuvra::win32 {
namespace {

// The icon's colour bitmap read back as 32-bit rows, top to bottom.
std::vector<std::uint8_t> pixels_of(HICON icon, int size) {
  // GetIconInfo hands back bitmaps the caller must delete. On failure the empty result makes the
  // size assertion fail.
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
  bmi.bmiHeader.biWidth = size;
  // A negative height asks for top-down rows, so row 0 is the icon's top row, the same order as
  // the RGBA table.
  bmi.bmiHeader.biHeight = -size;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel: a 4 by 4 icon gives 64 bytes.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), out.data(), &bmi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

// Pixel i is red i*10, green 0x20, blue 0xF0, alpha 0xFF, so pixel 3 has red 30. A 32-bit BI_RGB
// DIB stores blue, green, red, alpha, so bytes 0 and 2 swap while green and alpha stay put.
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

// A 2 by 2 icon needs 2*2*4 = 16 bytes, and 15 is one short. A zero-sized icon with an empty table
// is refused too.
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
  // Remembers whether the value existed, so TearDown knows whether to write it back or delete it.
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
  // An ASSERT in a void helper returns only from the helper, so the calling test carries on after
  // a failed write.
  static void set(DWORD light) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light,
                              sizeof(light)),
              ERROR_SUCCESS);
  }
  DWORD saved_ = 0;
  bool had_value_ = false;
};

// A value of 0 means dark and 1 means light. A missing value reads as light.
TEST_F(AppTheme, DarkOnlyWhenTheUsersAppsAreNotLight) {
  set(0);
  EXPECT_TRUE(dark_app_theme());
  set(1);
  EXPECT_FALSE(dark_app_theme());
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
  EXPECT_FALSE(dark_app_theme()) << "no value: light";
}

// Stand-ins for the system's DPI calls: each records its call and answers as the case says.
struct DpiCase {
  const char* name;
  bool has_context, has_shcore, has_plain;
  bool v2_works, v1_works, shcore_works;
  std::vector<std::string> expected;
};
std::vector<std::string> dpi_calls;
const DpiCase* dpi_case = nullptr;

BOOL WINAPI stand_in_context(HANDLE context) {
  // The test treats -4 as the v2 context and -3 as the v1 context, and labels each call to match.
  const bool v2 = context == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
  dpi_calls.push_back(v2 ? "context v2" : context == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3))
                                             ? "context v1"
                                             : "context other");
  return (v2 ? dpi_case->v2_works : dpi_case->v1_works) ? TRUE : FALSE;
}
HRESULT WINAPI stand_in_shcore(int awareness) {
  // Logs the awareness level it is asked for. Every case expects 2.
  dpi_calls.push_back("shcore " + std::to_string(awareness));
  return dpi_case->shcore_works ? S_OK : E_ACCESSDENIED;
}
BOOL WINAPI stand_in_plain() {
  dpi_calls.push_back("system aware");
  return TRUE;
}

// Trace: with v2 failing and v1 working, the log is v2 then v1. When both fail, shcore is not
// tried, even though it exists. When shcore fails, the plain call is not made either.
TEST(DpiAwareness, EachOlderCallOnlyWhereTheNewerOneIsMissing) {
  using V = std::vector<std::string>;
  const DpiCase cases[] = {
      {"v2 works", true, true, true, true, true, true, V{"context v2"}},
      {"v2 fails, v1 works", true, true, true, false, true, true, V{"context v2", "context v1"}},
      // As under Wine: both context calls fail, and the older calls exist.
      {"both context calls fail", true, true, true, false, false, true,
       V{"context v2", "context v1"}},
      {"no context call", false, true, true, false, false, true, V{"shcore 2"}},
      {"no context call, shcore fails", false, true, true, false, false, false, V{"shcore 2"}},
      {"only the plain call", false, false, true, false, false, false, V{"system aware"}},
      {"none of them", false, false, false, false, false, false, V{}},
  };
  for (const DpiCase& c : cases) {
    dpi_case = &c;
    dpi_calls.clear();
    request_dpi_awareness(DpiAwarenessCalls{c.has_context ? &stand_in_context : nullptr,
                                            c.has_shcore ? &stand_in_shcore : nullptr,
                                            c.has_plain ? &stand_in_plain : nullptr});
    EXPECT_EQ(dpi_calls, c.expected) << c.name;
  }
}

// This holds only where all three calls exist, as under Wine.
TEST(DpiAwareness, TheSystemsCallsAreFoundWhereTheyLive) {
  // Wine has all three.
  const DpiAwarenessCalls calls = system_dpi_awareness_calls();
  EXPECT_NE(calls.set_context, nullptr);
  EXPECT_NE(calls.set_awareness, nullptr);
  EXPECT_NE(calls.set_aware, nullptr);
}

}  // namespace
}  // namespace nuvra::win32
