/*
 * Starts the application: setup_main_window becomes the setup hook, the context is built on its
 * own thread with an eight-MiB stack, and both go to the platform's run operation. Any ShellError
 * that operation returns becomes a fatal stop carrying its debug text.
 */
#include "src/run.hpp"

#include <string>
#include <utility>

#include "context/app_context.hpp"
#include "nuvra/app/setup_hook.hpp"
#include "nuvra/app/shell_app_builder.hpp"
#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/runtime/named_thread.hpp"
#include "src/setup_main_window.hpp"
#include "src/start_up.hpp"

namespace korvane {

void run() {
  auto builder = nuvra::app::ShellAppBuilder::create().set_setup_hook(
      nuvra::app::SetupHook(setup_main_window));
  auto context = detail::build_context_on_thread(nuvra::runtime::eight_mib, build_app_context);
  nuvra::app::ShellError error =
      nuvra::app::ShellAppBuilder::run(std::move(builder), std::move(context));
  nuvra::runtime::fatal_stop({"src/lib", 43, 10}, "failed to run Korvane: " + error.debug());
}

}  // namespace korvane
