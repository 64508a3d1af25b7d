/*
 * Drives the application from builder to running loop. create draws the invoke key and fills the
 * hook and handler slots with defaults, and set_setup_hook swaps the hook. run_app then applies
 * the web-view install mode and makes the backend. It assembles the ShellApp, calls the asset
 * table's on_setup, and hands the loop a ready callback that runs the hook at most once. A failing
 * hook is a fatal stop.
 */
#include "nuvra/app/shell_app_builder.hpp"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "nuvra/app/backend.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/webview_install.hpp"
#include "nuvra/ipc/invoke_key.hpp"
#include "nuvra/runtime/fatal_stop.hpp"

namespace nuvra::app {
namespace {

constexpr std::string_view this_file = "nuvra/app/shell_app_builder.cpp";

tl::expected<void, BoxedError> do_nothing(ShellApp& /*app*/) { return {}; }

}  // namespace

ShellAppBuilder::ShellAppBuilder(std::string invoke_key, SetupHook hook, CommandHandler handler)
    : invoke_key_(std::move(invoke_key)),
      setup_hook_(std::move(hook)),
      command_handler_(std::move(handler)) {}

ShellAppBuilder ShellAppBuilder::create() {
  auto key = ipc::generate_invoke_key();
  if (!key) {
    runtime::fatal_stop({this_file, __LINE__, 5},
                        "failed to draw the invoke key: " + key.error().debug());
  }
  return ShellAppBuilder(std::move(*key), SetupHook(do_nothing), CommandHandler::not_handled());
}

ShellAppBuilder ShellAppBuilder::set_setup_hook(SetupHook hook) && {
  // Frees what the old hook captured without ever calling it.
  std::move(setup_hook_).release();
  setup_hook_ = std::move(hook);
  return std::move(*this);
}

ShellError ShellAppBuilder::run(ShellAppBuilder builder, AppContext context) {
  auto exit_code = detail::run_app(std::move(builder), std::move(context));
  if (!exit_code) return std::move(exit_code.error());
  // std::exit ends the process with the loop's code, so run returns only when the loop never ran.
  std::exit(*exit_code);
}

namespace detail {

tl::expected<int, ShellError> run_app(ShellAppBuilder builder, AppContext context) {
  // Read before any web-view runtime exists.
  apply_webview_install_mode(context.settings.bundle.windows.webview_install_mode);

  auto backend = make_backend();
  if (!backend) return tl::unexpected(std::move(backend.error()));

  // The builder's key and handler move into the app, while its hook stays behind for the ready
  // callback.
  ShellApp app(std::make_unique<AppContext>(std::move(context)), std::move(*backend),
               std::move(builder.invoke_key_), std::move(builder.command_handler_));
  // The assets see the application before the loop starts and before the setup hook runs.
  app.context().assets->on_setup(app);

  std::optional<SetupHook> hook(std::move(builder.setup_hook_));
  // Captures app and hook by reference; both live in this frame until run returns.
  std::function<void()> ready = [&app, &hook] {
    if (!hook) return;
    SetupHook once = std::move(*hook);
    // The optional is cleared before the call, so a second ready call finds nothing and returns.
    hook.reset();
    auto result = std::move(once).call_once(app);
    if (!result) {
      // The hook's error is wrapped as a Setup error, whose display begins "error encountered
      // during setup hook: ".
      runtime::fatal_stop({this_file, __LINE__, 7},
                          "Failed to setup app: " +
                              ShellError::setup(std::move(result.error())).display());
    }
  };
  return app.backend().run(app, std::move(ready));
}

}  // namespace detail
}  // namespace nuvra::app
