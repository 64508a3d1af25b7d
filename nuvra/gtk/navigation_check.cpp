#include "nuvra/gtk/navigation_check.hpp"

namespace nuvra::gtk {

NavigationCheck navigation_check_for(const url::ParsedUrl& target) {
  return target.scheme() == "about" ? NavigationCheck::after_commit : NavigationCheck::at_response;
}

bool is_main_frame_destination(std::optional<std::string_view> fetch_destination) {
  return fetch_destination == std::string_view("document");
}

}  // namespace nuvra::gtk
