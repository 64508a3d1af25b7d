/*
 * Opens the window "main" on the production site named by the KORVANE_PRODUCTION_URL build macro:
 * a missing macro fails the build, and an unparsable one is a fatal stop. The parsed URL serves
 * twice, as the start URL and, copied, inside the navigation handler, which asks
 * is_allowed_navigation about each candidate. A window that fails to build comes back as the
 * hook's error instead of stopping the process.
 */
#include "src/setup_main_window.hpp"

#include <memory>
#include <string>
#include <utility>

#include "nuvra/app/navigation_handler.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/start_url.hpp"
#include "nuvra/app/web_window.hpp"
#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "src/navigation.hpp"

#ifndef KORVANE_PRODUCTION_URL
#error "KORVANE_PRODUCTION_URL must name the production site's origin"
#endif

namespace korvane {

tl::expected<void, nuvra::app::BoxedError> setup_main_window(nuvra::app::ShellApp& app) {
  using nuvra::url::ParsedUrl;

  auto parsed = ParsedUrl::parse(KORVANE_PRODUCTION_URL);
  if (!parsed) {
    nuvra::runtime::fatal_stop({"src/lib", 23, 32}, "the production URL must be valid: " +
                                                        std::string(parsed.error().debug()));
  }
  // One copy starts the web view; the filter owns the other.
  ParsedUrl production = *parsed;

  // The copy above must come first, since *parsed is moved from here.
  auto built =
      nuvra::app::WebWindowBuilder(app, "main", nuvra::app::StartUrl::external(std::move(*parsed)))
          .set_title("Korvane")
          .set_inner_size(1280.0, 800.0)
          .set_min_inner_size(740.0, 320.0)
          .set_resizable(true)
          .set_user_agent("KorvaneNative/0.1.4")
          .set_navigation_handler(nuvra::app::NavigationHandler(
              [production = std::move(production)](const ParsedUrl& candidate) {
                return is_allowed_navigation(candidate, production);
              }))
          .build();
  if (!built) {
    // The ShellError is moved onto the heap so that it fits the boxed error type.
    return tl::unexpected(std::make_unique<nuvra::app::ShellError>(std::move(built.error())));
  }
  return {};  // the handle is released here: the window stays with the application
}

}  // namespace korvane
