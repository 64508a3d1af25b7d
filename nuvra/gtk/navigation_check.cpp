#include "nuvra/gtk/navigation_check.hpp"

namespace nuvra::gtk {

NavigationCheck navigation_check_for(const url::ParsedUrl& target) {
  if (target.scheme() != "about") return NavigationCheck::at_response;
  if (target.path() == "srcdoc") return NavigationCheck::never;
  return NavigationCheck::at_request;
}

}  // namespace nuvra::gtk
