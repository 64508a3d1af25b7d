#pragma once
// Every plain-http request the web engine sends, from any document, worker, preflight or redirect
// hop, goes through the network session's proxy for "http": here a loopback port that the
// program holds bound and never listens on, so that each one is refused at its connection and
// nothing of it leaves the program. (The web-process module answers the served addresses of
// documents before they get that far.)
#include <webkit2/webkit2.h>

#include "nuvra/gtk/closed_port.hpp"

namespace nuvra::gtk {

// Sends every plain-http request of the session to the port, before its first web view.
void refuse_plain_http(WebKitWebsiteDataManager* data, const ClosedPort& port);

}  // namespace nuvra::gtk
