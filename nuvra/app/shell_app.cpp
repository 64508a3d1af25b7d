/*
 * Takes ownership of the context, backend, invoke key and command handler.
 */
#include "nuvra/app/shell_app.hpp"

#include <utility>

#include "nuvra/app/app_context.hpp"

namespace nuvra::app {

ShellApp::ShellApp(std::unique_ptr<AppContext> context, std::unique_ptr<Backend> backend,
                   std::string invoke_key, CommandHandler command_handler)
    : context_(std::move(context)),
      backend_(std::move(backend)),
      invoke_key_(std::move(invoke_key)),
      command_handler_(std::move(command_handler)) {}

// Defined here, where AppContext is complete, so the unique_ptr member can destroy it.
ShellApp::~ShellApp() = default;

}  // namespace nuvra::app
