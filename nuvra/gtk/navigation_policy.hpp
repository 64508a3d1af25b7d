#pragma once
// Holds a web view's top-level document to what its navigation handler allows: refused targets
// are never shown, never get a login dialog, and leave no cookie behind.
#include <optional>

#include "nuvra/app/navigation_handler.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace nuvra::gtk {

void filter_navigations(WebKitWebView* view, std::optional<app::NavigationHandler> handler);

}  // namespace nuvra::gtk
