#pragma once
// When a navigation's target is put to the navigation handler.
//
// The web view's navigation-stage policy check does not say whether the main frame or a
// sub-frame navigates; its response-stage check does, but only loads with a response have one.
// So a target is decided at the response stage when its load has one (the main frame's main
// resource is asked, frames are never filtered). A document without a response ("about:") is
// let through, frames' included; the main frame's is undone as soon as it commits, by going
// back to the page before it.
//
// Redirect hops are the exception: their request already carries the fetch destination of the
// load, so a main-frame hop is decided before it is sent.
#include <optional>
#include <string_view>

#include "nuvra/url/parsed_url.hpp"

namespace nuvra::gtk {

enum class NavigationCheck {
  after_commit,  // no response will come ("about:" documents): asked once the main frame shows it
  at_response,   // asked when the main frame's response arrives, before anything is shown
};

NavigationCheck navigation_check_for(const url::ParsedUrl& target);

// The request header that names a load's destination. WebKit sets it on the first request only
// for potentially trustworthy targets (https, loopback), so it is absent for some hops.
inline constexpr char fetch_destination_header[] = "Sec-Fetch-Dest";

// Whether a redirect hop whose request has this fetch destination is the main frame's own load:
// only a top-level document is "document"; frames say "iframe" or "frame". Without the header
// nothing is known and the hop waits for the response stage.
bool is_main_frame_destination(std::optional<std::string_view> fetch_destination);

// How the page `shown` comes back after the window's document was replaced by one it may not
// show. The engine's previous history entry is that page when the navigation added an entry;
// going back to it takes it from the page cache, still running. A navigation made while the page
// was still loading replaces its entry instead, and then the page is loaded again.
enum class PageRestore { nothing, go_back, load_again };

PageRestore page_restore_for(std::string_view shown, std::optional<std::string_view> back_entry);

}  // namespace nuvra::gtk
