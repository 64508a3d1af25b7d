#pragma once
// The application builder: one setup-hook slot, the per-run invoke key and the handler of
// commands that no built-in group takes. Passed by value through its setters.
#include <string>

#include <tl/expected.hpp>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/command_handler.hpp"
#include "nuvra/app/setup_hook.hpp"
#include "nuvra/app/shell_error.hpp"

namespace nuvra::app {

class ShellAppBuilder;

namespace detail {
// Everything run does except ending the process: the loop's exit code, or why it never ran.
tl::expected<int, ShellError> run_app(ShellAppBuilder builder, AppContext context);
}  // namespace detail

class ShellAppBuilder {
 public:
  // Draws the invoke key from the operating system's random source (a source that fails is a
  // fatal stop: no page could be trusted without the key) and fills the slots with the
  // defaults: a hook that does nothing and succeeds, and a handler that handles nothing.
  static ShellAppBuilder create();

  // Releases the hook in the slot and stores `hook` in its place.
  [[nodiscard]] ShellAppBuilder set_setup_hook(SetupHook hook) &&;

  // Builds the application and runs its message loop on the calling thread, calling the setup
  // hook once when the loop is ready; ends the process with the loop's exit code. Returns only
  // when the application cannot be built.
  [[nodiscard]] static ShellError run(ShellAppBuilder builder, AppContext context);

  const std::string& invoke_key() const { return invoke_key_; }

 private:
  ShellAppBuilder(std::string invoke_key, SetupHook hook, CommandHandler handler);
  friend tl::expected<int, ShellError> detail::run_app(ShellAppBuilder, AppContext);

  std::string invoke_key_;
  SetupHook setup_hook_;
  CommandHandler command_handler_;
};

}  // namespace nuvra::app
