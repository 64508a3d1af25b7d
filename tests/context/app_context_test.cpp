/*
 * Tests build_app_context, which turns the compiled-in texts and a given asset table into an
 * AppContext holding parsed settings, a package descriptor, icons, the asset table and a command
 * authority. Most tests call build() with an empty AssetTable and inspect one group of members.
 * One test compares two independent builds, and another passes a one-entry table. The death test
 * swaps malformed frontend or version texts into detail::compiled_in_texts() and expects the build
 * to end the process with exit code 101 and a message quoting the parse error's debug text.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "context/context_texts.hpp"
#include "nuvra/assets/semver.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "tests/support/regex_literal.hpp"

namespace korvane {
namespace {

using nuvra::app::AppContext;
using nuvra::url::ParsedUrl;
namespace config = nuvra::config;

// Builds from an empty asset table, so every asset lookup in the tests below finds nothing.
AppContext build() { return build_app_context(nuvra::assets::AssetTable{}); }

// Returns the URL alternative of the frontend's where member. std::get throws
// std::bad_variant_access if the variant holds a different alternative.
const ParsedUrl& frontend_of(const AppContext& context) {
  const auto& frontend = context.settings.build.frontend;
  EXPECT_TRUE(frontend.has_value());
  return std::get<ParsedUrl>(frontend->where);
}

TEST(AppContext, FrontendIsTheProductionOriginWithATrailingSlash) {
  const AppContext context = build();
  const ParsedUrl& frontend = frontend_of(context);
  // href() ends in '/' while the macro text has no slash. The checks below show that parsing the
  // bare text gives an equal URL whose path is also '/'.
  EXPECT_EQ(frontend.href(), std::string(KORVANE_PRODUCTION_URL) + "/");

  // The same URL as the production address that the setup hook parses without the slash.
  auto production = ParsedUrl::parse(KORVANE_PRODUCTION_URL);
  ASSERT_TRUE(production.has_value());
  EXPECT_EQ(frontend, *production);
  EXPECT_EQ(frontend.scheme(), production->scheme());
  EXPECT_EQ(frontend.host_text(), production->host_text());
  EXPECT_EQ(frontend.port(), production->port());
  EXPECT_EQ(frontend.port_or_default(), production->port_or_default());
  EXPECT_EQ(frontend.path(), "/");
}

TEST(AppContext, IdentityAndApplicationValues) {
  const AppContext context = build();
  const auto& s = context.settings;
  EXPECT_EQ(s.product_name, "Korvane");
  EXPECT_EQ(s.version, "0.1.4");
  EXPECT_EQ(s.identifier, "com.halvex.korvane");
  EXPECT_TRUE(s.app.windows.empty());
  EXPECT_FALSE(s.app.tray_icon.has_value());
  EXPECT_TRUE(s.plugins.empty());

  const auto& security = s.app.security;
  EXPECT_FALSE(security.csp.has_value());
  EXPECT_FALSE(security.dev_csp.has_value());
  EXPECT_FALSE(security.headers.has_value());
  EXPECT_TRUE(security.capabilities.empty());
  EXPECT_EQ(security.csp_modification, config::CspModification(false));
  EXPECT_EQ(security.asset_scope, config::AssetScope(std::vector<std::string>{}));
  EXPECT_FALSE(security.asset_scheme_enabled);
  EXPECT_TRUE(std::holds_alternative<config::Pattern::Brownfield>(security.pattern.kind));
  EXPECT_TRUE(security.freeze_prototype);
}

TEST(AppContext, PackagingValues) {
  const auto& b = build().settings.bundle;
  ASSERT_EQ(b.icons.size(), 1u);
  EXPECT_TRUE(std::string_view(b.icons[0]).ends_with("icons/icon.ico"));
  EXPECT_EQ(b.icons[0].front(), '/');  // the build machine's absolute path
  EXPECT_EQ(b.windows.webview_install_mode,
            config::WebviewInstallMode{config::WebviewInstallMode::DownloadBootstrapper{true}});
  EXPECT_EQ(b.linux_packages.rpm, config::rpm_defaults());
  EXPECT_EQ(b.macos, config::macos_defaults());
  EXPECT_EQ(b.ios, config::ios_defaults());
  EXPECT_TRUE(b.linux_packages.deb.files.empty());
  EXPECT_TRUE(b.linux_packages.appimage.files.empty());
  EXPECT_EQ(b.android.min_sdk_version, 24u);
}

TEST(AppContext, PackageDescriptor) {
  const AppContext context = build();
  const auto& p = context.package;
  EXPECT_EQ(p.name, "Korvane");
  EXPECT_NE(p.name.data(), context.settings.product_name->data());  // its own copy
  // The fields are major, minor and patch, then two empty strings, because the version text 0.1.4
  // has no pre-release or build part.
  EXPECT_EQ(p.version, (nuvra::assets::Version{0, 1, 4, "", ""}));
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.description, "Korvane远程页面原生壳");
  EXPECT_EQ(p.package_name, "korvane-native");
}

TEST(AppContext, IconsAssetsAndScripts) {
  const AppContext context = build();
  EXPECT_FALSE(context.app_icon.has_value());
  ASSERT_TRUE(context.default_window_icon.has_value());
  EXPECT_EQ(context.default_window_icon->width, 32u);
  EXPECT_EQ(context.default_window_icon->height, 32u);
  // 4096 equals 32 × 32 × 4, which is four bytes for each of the icon's pixels.
  EXPECT_EQ(context.default_window_icon->bytes().size(), 4096u);
  EXPECT_FALSE(context.plugin_scripts.has_value());

  ASSERT_NE(context.assets, nullptr);
  // Both the empty key and index.html miss, because the table from build() holds no entries.
  for (std::string_view key : {"", "index.html"}) EXPECT_FALSE(context.assets->get(key).has_value());
  EXPECT_EQ(context.assets->entries()->remaining(), 0u);
  EXPECT_EQ(context.assets->csp_hashes("index.html")->remaining(), 0u);
}

TEST(AppContext, AuthorityHasTheTenManifestsInKeyOrderAndGrantsNothing) {
  const AppContext context = build();
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : context.authority.manifests) keys.push_back(key);
  // Keys come out in byte order. That is why core, which is a prefix of every other key, comes
  // first and core:window comes last.
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window"}));
  EXPECT_EQ(context.authority.allowed_commands.size(), 0u);
  EXPECT_EQ(context.authority.denied_commands.size(), 0u);
  EXPECT_FALSE(context.authority.has_app_manifest);
}

TEST(AppContext, TwoBuildsAreEqualInEveryMember) {
  // The empty maps are not randomly seeded here, so nothing tells two builds apart.
  const AppContext a = build();
  const AppContext b = build();
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.app_icon, b.app_icon);
  EXPECT_EQ(a.default_window_icon, b.default_window_icon);
  EXPECT_EQ(a.authority, b.authority);
  EXPECT_EQ(a.plugin_scripts.has_value(), b.plugin_scripts.has_value());
  EXPECT_NE(a.assets.get(), b.assets.get());  // each owns its table
  // Each build holds its own copy of the identifier string, even though the contents are equal.
  EXPECT_NE(a.settings.identifier.data(), b.settings.identifier.data());
}

TEST(AppContext, TheBuildTakesTheTableItIsGiven) {
  static const std::uint8_t stored[] = {0x3b};  // an empty Brotli stream
  nuvra::assets::AssetTable table({{"a.txt", stored}}, {}, {});
  // The table is moved in, so the asset table the context points at holds the single entry.
  const AppContext context = build_app_context(std::move(table));
  EXPECT_EQ(context.assets->entries()->remaining(), 1u);
  // get returns a present but empty vector for a.txt. That is different from the empty optional
  // returned for a key that is not in the table.
  EXPECT_EQ(context.assets->get("a.txt"), std::vector<std::uint8_t>{});
}


// The parse error's debug text, as the stop must quote it.
std::string parse_error_debug(std::string_view frontend, std::string_view version) {
  // Returns the debug text of the first text that fails to parse, checking the frontend before the
  // version. It returns an empty string when both parse, and the death test rejects that case so
  // that every listed case really is malformed.
  if (auto url = ParsedUrl::parse(frontend); !url) return std::string(url.error().debug());
  if (auto v = nuvra::assets::parse_version(version); !v) return std::string(v.error().debug());
  return {};
}

// A compiled-in text that does not parse stops the building thread (here the main thread).
TEST(AppContextDeathTest, AMalformedCompiledInTextIsAFatalStop) {
  // The threadsafe style re-executes the test binary for each death test instead of forking the
  // running process, which avoids forking while other threads are live.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string_view frontend;
    std::string_view version;
  };
  // Each of the first six cases pairs one malformed text with a well-formed one: a space in the
  // host, a port above 65535, a missing scheme, a version with two parts, a leading zero, and an
  // empty version. In the last case both texts are bad, so only the frontend's error is expected.
  const Case cases[] = {
      {"https://exa mple.com/", "0.1.4"},
      {"https://example.com:99999/", "0.1.4"},
      {"korvane.halvex.com/", "0.1.4"},
      {"https://example.com/", "0.1"},
      {"https://example.com/", "01.1.4"},
      {"https://example.com/", ""},
      {"https://[::1/", ""},  // the frontend is parsed first
  };
  for (const Case& c : cases) {
    const std::string debug = parse_error_debug(c.frontend, c.version);
    SCOPED_TRACE(debug);
    ASSERT_FALSE(debug.empty());
    // Starts from the real compiled-in texts, so only the frontend and version differ from a
    // normal build.
    detail::ContextTexts texts = detail::compiled_in_texts();
    texts.frontend = c.frontend;
    texts.version = c.version;
    // The expected output pattern is anchored at both ends. The debug text is escaped through
    // regex_literal so that characters such as parentheses in it match literally.
    EXPECT_EXIT((void)detail::build_app_context_from(texts, nuvra::assets::AssetTable{}),
                ::testing::ExitedWithCode(101),
                "^\nthread 'main' panicked at src/lib:42:14:\ncalled `Result::unwrap\\(\\)` on an `Err` "
                "value: " +
                    nuvra::test::regex_literal(debug) + "\n$");
  }
}

}  // namespace
}  // namespace korvane
