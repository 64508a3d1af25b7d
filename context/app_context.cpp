/*
 * Assembles the application context from texts compiled into the program. compiled_in_texts
 * supplies the product name, version, identifier, frontend address and icon path.
 * build_app_context_from copies these into the shell settings and the package descriptor, and
 * parses the frontend address and the version through unwrap. It then adds fixed security and
 * bundle settings, the embedded default window icon, the owned asset table and an authority that
 * grants nothing. build_app_context is the entry point that feeds the compiled-in texts to that
 * builder.
 */
#include "context/app_context.hpp"

#include <memory>
#include <string>
#include <utility>

#include "context/context_texts.hpp"
#include "context/manifests.hpp"
#include "icons/default_window_icon.hpp"
#include "nuvra/assets/semver.hpp"
#include "nuvra/config/bundle_settings.hpp"
#include "nuvra/config/shell_settings.hpp"
#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/url/parsed_url.hpp"

#ifndef KORVANE_PRODUCTION_URL
#error "KORVANE_PRODUCTION_URL must name the production site's https origin"
#endif
#ifndef KORVANE_ICON_PATH
#error "KORVANE_ICON_PATH must name the program's icon file"
#endif

namespace korvane {
namespace detail {
namespace {

using nuvra::app::AppContext;
namespace config = nuvra::config;

// A compiled-in text that does not parse stops the thread building the context.
template <typename T, typename E>
T unwrap(tl::expected<T, E> parsed) {
  // On a failed parse, the stop message carries the error's debug text; the location triple passed
  // is fixed and does not depend on the caller.
  if (!parsed) {
    nuvra::runtime::fatal_stop({"src/lib", 42, 14}, "called `Result::unwrap()` on an `Err` value: " +
                                                        std::string(parsed.error().debug()));
  }
  return std::move(*parsed);
}

constexpr std::string_view package_authors = "";
constexpr std::string_view package_description = "Korvane远程页面原生壳";
constexpr std::string_view package_name = "korvane-native";

config::SecuritySettings security_settings() {
  config::SecuritySettings security;
  security.freeze_prototype = true;
  security.pattern = config::Pattern{config::Pattern::Brownfield{}};
  return security;
}

config::BundleSettings bundle_settings(std::string_view icon_path) {
  config::BundleSettings bundle;
  bundle.icons = {std::string(icon_path)};
  // The true is the silent flag, as the context dump prints it.
  bundle.windows.webview_install_mode = {config::WebviewInstallMode::DownloadBootstrapper{true}};
  bundle.linux_packages.rpm = config::rpm_defaults();
  bundle.macos = config::macos_defaults();
  bundle.ios = config::ios_defaults();
  return bundle;
}

}  // namespace

// The frontend is the build macro's string literal joined with "/" at compile time, so
// KORVANE_PRODUCTION_URL must expand to a string literal.
ContextTexts compiled_in_texts() {
  return ContextTexts{
      .product_name = "Korvane",
      .version = "0.1.4",
      .identifier = "com.halvex.korvane",
      .frontend = KORVANE_PRODUCTION_URL "/",
      .icon_path = KORVANE_ICON_PATH,
  };
}

AppContext build_app_context_from(const ContextTexts& texts, nuvra::assets::AssetTable assets) {
  config::ShellSettings settings;
  settings.product_name = std::string(texts.product_name);
  settings.version = std::string(texts.version);
  settings.identifier = std::string(texts.identifier);
  settings.app.security = security_settings();
  // Parsed before the version, so a bad frontend address stops the build first.
  settings.build.frontend =
      config::FrontendLocation{unwrap(nuvra::url::ParsedUrl::parse(texts.frontend))};
  settings.bundle = bundle_settings(texts.icon_path);

  auto boxed_assets = std::make_unique<nuvra::assets::AssetTable>(std::move(assets));

  nuvra::assets::PackageDescriptor package{
      .name = std::string(texts.product_name),
      .version = unwrap(nuvra::assets::parse_version(std::string(texts.version))),
      .authors = package_authors,
      .description = package_description,
      .package_name = package_name,
  };

  // There is no app icon and there are no plugin scripts; the default window icon is a square view
  // over the embedded RGBA bytes, and the authority grants nothing to any page.
  return AppContext{
      .settings = std::move(settings),
      .package = std::move(package),
      .app_icon = std::nullopt,
      .default_window_icon =
          nuvra::assets::RgbaIcon{.rgba = std::span<const std::uint8_t>(default_window_icon_rgba),
                                  .width = default_window_icon_size,
                                  .height = default_window_icon_size},
      .authority = build_authority(),
      .assets = std::move(boxed_assets),
      .plugin_scripts = std::nullopt,
  };
}

}  // namespace detail

nuvra::app::AppContext build_app_context(nuvra::assets::AssetTable assets) {
  return detail::build_app_context_from(detail::compiled_in_texts(), std::move(assets));
}

}  // namespace korvane
