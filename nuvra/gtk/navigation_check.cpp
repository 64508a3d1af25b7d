/*
 * Picks when a navigation target is checked ("about:" after commit, others at the response),
 * whether a redirect hop's fetch destination marks the main frame, and how a refused document's
 * predecessor is brought back.
 */
#include "nuvra/gtk/navigation_check.hpp"

namespace nuvra::gtk {

NavigationCheck navigation_check_for(const url::ParsedUrl& target) {
  return target.scheme() == "about" ? NavigationCheck::after_commit : NavigationCheck::at_response;
}

bool is_main_frame_destination(std::optional<std::string_view> fetch_destination) {
  // An absent header compares unequal, so it gives false.
  return fetch_destination == std::string_view("document");
}

namespace {

// The same document: a fragment changes the entry, not the document.
std::string_view without_fragment(std::string_view address) {
  return address.substr(0, address.find('#'));
}

}  // namespace

PageRestore page_restore_for(std::string_view shown, std::optional<std::string_view> back_entry) {
  if (shown.empty()) return PageRestore::nothing;
  // For example, the back entry "a.html#top" and the shown page "a.html" both cut to "a.html", so
  // the result is go_back.
  if (back_entry && without_fragment(*back_entry) == without_fragment(shown)) {
    return PageRestore::go_back;
  }
  return PageRestore::load_again;
}

}  // namespace nuvra::gtk
