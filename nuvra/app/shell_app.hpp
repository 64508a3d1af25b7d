#pragma once
// The running application: the context it runs from, its backend and the per-run invoke key.
#include <memory>
#include <mutex>
#include <string>

#include "nuvra/app/backend.hpp"
#include "nuvra/app/command_handler.hpp"
#include "nuvra/assets/asset_table.hpp"

namespace nuvra::app {

struct AppContext;

class ShellApp : public assets::SetupTarget {
 public:
  ShellApp(std::unique_ptr<AppContext> context, std::unique_ptr<Backend> backend,
           std::string invoke_key,
           CommandHandler command_handler = CommandHandler::not_handled());
  ~ShellApp();
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  const AppContext& context() const { return *context_; }
  Backend& backend() { return *backend_; }
  const std::string& invoke_key() const { return invoke_key_; }
  // Gets every page command that no built-in command group took.
  const CommandHandler& command_handler() const { return command_handler_; }
  // Held for every decision of the context's authority.
  std::mutex& authority_lock() { return authority_lock_; }

 private:
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<Backend> backend_;
  std::string invoke_key_;
  CommandHandler command_handler_;
  std::mutex authority_lock_;
};

}  // namespace nuvra::app
