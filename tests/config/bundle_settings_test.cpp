/*
 * Checks the default values of the packaging and shell settings groups: the rpm, macOS and iOS
 * default builders, a default-constructed BundleSettings, and the fixed list of header names. It
 * also checks that ShellSettings equality notices a change in its bundle, app or plugin groups.
 * Each test builds fresh values, so the tests share no state.
 */
#include "nuvra/config/bundle_settings.hpp"

#include <gtest/gtest.h>

#include "nuvra/config/shell_settings.hpp"

namespace nuvra::config {
namespace {

TEST(PackagingDefaults, RpmGroup) {
  const RpmSettings rpm = rpm_defaults();
  EXPECT_EQ(rpm.release, "1");
  EXPECT_TRUE(rpm.files.empty());
  EXPECT_EQ(rpm.epoch, 0u);
}

TEST(PackagingDefaults, MacosGroup) {
  const MacosSettings macos = macos_defaults();
  EXPECT_EQ(macos.minimum_system_version, "10.13");
  // Size and Position are wrapped in parentheses so that the comma inside the braced initialiser
  // is not read as a separator between macro arguments.
  EXPECT_EQ(macos.dmg.window_size, (Size{660, 400}));
  EXPECT_EQ(macos.dmg.app_position, (Position{180, 170}));
  EXPECT_EQ(macos.dmg.application_folder_position, (Position{480, 170}));
  // Unlike the three other DMG layout values, the window position has no default and stays empty.
  EXPECT_FALSE(macos.dmg.window_position.has_value());
  EXPECT_TRUE(macos.files.empty());
}

TEST(PackagingDefaults, IosGroup) { EXPECT_EQ(ios_defaults().minimum_system_version, "14.0"); }

TEST(PackagingDefaults, UntouchedGroupsStartAtTheirDefaults) {
  const BundleSettings bundle;
  EXPECT_TRUE(std::holds_alternative<WebviewInstallMode::DownloadBootstrapper>(
      bundle.windows.webview_install_mode.mode));
  EXPECT_TRUE(std::get<WebviewInstallMode::DownloadBootstrapper>(
                  bundle.windows.webview_install_mode.mode)
                  .silent);
  EXPECT_EQ(bundle.android.min_sdk_version, 24u);
  EXPECT_TRUE(bundle.icons.empty());
}

TEST(HeaderSettings, NamesTheThirteenHeadersInOrder) {
  // This is an ASSERT rather than an EXPECT because the checks below index into the list, and
  // index 8 would be out of range if it held fewer than nine names.
  ASSERT_EQ(header_names.size(), 13u);
  EXPECT_EQ(header_names.front(), "Access-Control-Allow-Credentials");
  EXPECT_EQ(header_names[8], "Permission-Policy");
  EXPECT_EQ(header_names.back(), "Nuvra-Custom-Header");
}

TEST(ShellSettings, EqualityLooksAtEveryGroup) {
  ShellSettings a;
  ShellSettings b;
  EXPECT_EQ(a, b);
  b.bundle.linux_packages.deb.files["usr/share/x"] = "x";
  EXPECT_NE(a, b);
  // Copy-assigning a back into b makes the two equal again before each change, so each inequality
  // check covers a single group.
  b = a;
  b.app.security.freeze_prototype = true;
  EXPECT_NE(a, b);
  b = a;
  b.plugins["p"] = nlohmann::json::object();
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace nuvra::config
