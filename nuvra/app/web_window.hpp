#pragma once
// The builder of one window holding one web view, and the handle a build returns.
#include <optional>
#include <string>
#include <tl/expected.hpp>

#include "nuvra/app/navigation_handler.hpp"
#include "nuvra/app/shell_error.hpp"
#include "nuvra/app/start_url.hpp"
#include "nuvra/app/window_spec.hpp"

namespace nuvra::app {

class ShellApp;

// Releasing the handle leaves the window and its web view with the application.
class WebWindow {
 public:
  explicit WebWindow(std::string label) : label_(std::move(label)) {}
  const std::string &label() const { return label_; }

 private:
  std::string label_;
};

// Passed by value through its setters; each setter replaces (and releases) the earlier value.
class WebWindowBuilder {
 public:
  WebWindowBuilder(ShellApp &app, std::string label, StartUrl start);

  [[nodiscard]] WebWindowBuilder set_title(std::string title) &&;
  [[nodiscard]] WebWindowBuilder set_inner_size(double width, double height) &&;
  [[nodiscard]] WebWindowBuilder set_min_inner_size(double width, double height) &&;
  [[nodiscard]] WebWindowBuilder set_resizable(bool resizable) &&;
  [[nodiscard]] WebWindowBuilder set_user_agent(std::string user_agent) &&;
  [[nodiscard]] WebWindowBuilder set_navigation_handler(NavigationHandler handler) &&;

  // Creates the window and its web view inside the running application before it returns.
  [[nodiscard]] tl::expected<WebWindow, ShellError> build() &&;

  // What the build will hand the backend.
  const WindowSpec &spec() const { return spec_; }

 private:
  ShellApp *app_;
  WindowSpec spec_;
};

}  // namespace nuvra::app
