/*
 * Collects one window's settings in a WindowSpec through rvalue-only setters, each consuming the
 * builder and returning it moved, so calls chain on a temporary. build() hands the application and
 * the spec to the backend and returns a handle that carries only the label.
 */
#include "nuvra/app/web_window.hpp"

#include <utility>

#include "nuvra/app/shell_app.hpp"

namespace nuvra::app {

WebWindowBuilder::WebWindowBuilder(ShellApp& app, std::string label, StartUrl start) : app_(&app) {
  spec_.label = std::move(label);
  spec_.start = std::move(start);
}

WebWindowBuilder WebWindowBuilder::set_title(std::string title) && {
  spec_.title = std::move(title);
  return std::move(*this);
}

WebWindowBuilder WebWindowBuilder::set_inner_size(double width, double height) && {
  spec_.inner_size = {width, height};
  return std::move(*this);
}

WebWindowBuilder WebWindowBuilder::set_min_inner_size(double width, double height) && {
  spec_.min_inner_size = LogicalSize{width, height};
  return std::move(*this);
}

WebWindowBuilder WebWindowBuilder::set_resizable(bool resizable) && {
  spec_.resizable = resizable;
  return std::move(*this);
}

WebWindowBuilder WebWindowBuilder::set_user_agent(std::string user_agent) && {
  spec_.user_agent = std::move(user_agent);
  return std::move(*this);
}

WebWindowBuilder WebWindowBuilder::set_navigation_handler(NavigationHandler handler) && {
  // An earlier handler has release() called on it before the new one takes its place.
  if (spec_.navigation_handler) std::move(*spec_.navigation_handler).release();
  spec_.navigation_handler = std::move(handler);
  return std::move(*this);
}

tl::expected<WebWindow, ShellError> WebWindowBuilder::build() && {
  // Copied first because spec_, label included, is moved into the backend on the next line.
  std::string label = spec_.label;
  auto created = app_->backend().create_window(*app_, std::move(spec_));
  if (!created) return tl::unexpected(std::move(created.error()));
  return WebWindow(std::move(label));
}

}  // namespace nuvra::app
