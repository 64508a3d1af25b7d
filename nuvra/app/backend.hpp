#pragma once
// The one interface a window backend fills in; everything above it is testable without a window.
#include <functional>
#include <memory>

#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"
#include "nuvra/app/window_spec.hpp"

namespace nuvra::app {

class ShellApp;

class Backend {
 public:
  virtual ~Backend() = default;

  // Runs the message loop on the calling thread. `ready` is called once, when the loop is ready
  // and before it takes its first message. Returns the exit code when the loop ends (0 after the
  // last window closed or on a quit request), or an error if the loop cannot start.
  virtual tl::expected<int, ShellError> run(ShellApp& app, std::function<void()> ready) = 0;

  // Creates the window and its web view, shown, before it returns.
  virtual tl::expected<void, ShellError> create_window(ShellApp& app, WindowSpec spec) = 0;
};

// Defined by the one backend library linked into the program (the selection point).
tl::expected<std::unique_ptr<Backend>, ShellError> make_backend();

}  // namespace nuvra::app
