#pragma once
// Downloads of every web view of a context land in the user's download folder, each under a name
// of its own.
typedef struct _WebKitWebContext WebKitWebContext;

namespace nuvra::gtk {

void route_downloads(WebKitWebContext* context);

}  // namespace nuvra::gtk
