#pragma once
// What a WebWindowBuilder hands the backend: every setting of one window and its web view.
#include <optional>
#include <string>

#include "nuvra/app/navigation_handler.hpp"
#include "nuvra/app/start_url.hpp"

namespace nuvra::app {

struct LogicalSize {
  double width;
  double height;
};

struct WindowSpec {
  std::string label;
  StartUrl start;
  std::string title = "Nuvra App";
  LogicalSize inner_size{800.0, 600.0};
  std::optional<LogicalSize> min_inner_size;
  bool resizable = true;
  std::optional<std::string> user_agent;            // replaces the web view's default whole
  std::optional<NavigationHandler> navigation_handler;
};

}  // namespace nuvra::app
