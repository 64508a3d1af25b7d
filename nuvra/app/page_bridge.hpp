#pragma once
// What every backend needs to give its web views the page bridge: the document scripts and the
// host that answers page commands. Both borrow from the application, which outlives them.
#include <string_view>
#include <vector>

#include "nuvra/ipc/page_message.hpp"
#include "nuvra/scripts/document_scripts.hpp"

namespace nuvra::app {

class ShellApp;

// Entries 2 onwards of a web view's document scripts (the backend registers its message port
// first).
std::vector<scripts::InitScript> document_scripts_for(const ShellApp& app,
                                                      std::string_view window_label,
                                                      std::string_view webview_label);

// The host of the application's page commands: its authority under the application's lock, its
// frontend address, its invoke key and its command handler.
ipc::Host make_ipc_host(ShellApp& app);

}  // namespace nuvra::app
