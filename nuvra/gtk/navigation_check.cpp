#include "nuvra/gtk/navigation_check.hpp"

namespace nuvra::gtk {

NavigationCheck navigation_check_for(const url::ParsedUrl& target) {
  if (target.scheme() != "about") return NavigationCheck::at_response;
  if (target.path() == "srcdoc") return NavigationCheck::never;
  return NavigationCheck::at_request;
}

bool is_main_frame_destination(std::optional<std::string_view> fetch_destination) {
  return fetch_destination == std::string_view("document");
}

}  // namespace nuvra::gtk
