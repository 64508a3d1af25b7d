#pragma once
// When a navigation's target is put to the navigation handler.
//
// The web view's navigation-stage policy check does not say whether the main frame or a
// sub-frame navigates; its response-stage check does, but only loads with a response have one.
// So a target is decided at the response stage when its load has one (the main frame's main
// resource is asked, frames are never filtered), and at the request stage otherwise.
#include "nuvra/url/parsed_url.hpp"

namespace nuvra::gtk {

enum class NavigationCheck {
  never,        // only a frame can navigate there ("about:srcdoc"): not filtered
  at_request,   // no response will come ("about:" documents): asked before the load starts
  at_response,  // asked when the main frame's response arrives, before anything is shown
};

NavigationCheck navigation_check_for(const url::ParsedUrl& target);

}  // namespace nuvra::gtk
