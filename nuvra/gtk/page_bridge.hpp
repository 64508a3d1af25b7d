#pragma once
// The page bridge on WebKitGTK, UI-process side: the document scripts of every frame, the "ipc"
// and "nuvra" schemes, and the message channel of the web-process module.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"

namespace nuvra::app {
class ShellApp;
}

namespace nuvra::gtk {

class PageBridge;
struct PageBridgeDeleter {
  void operator()(PageBridge* bridge) const;
};
using PageBridgePtr = std::unique_ptr<PageBridge, PageBridgeDeleter>;

// Once per web context, before its first web view: the web-process module and its folder, the
// two schemes and their security. An error when the module is not where the program expects it.
tl::expected<PageBridgePtr, app::ShellError> install_page_bridge(
    WebKitWebContext* context, app::ShellApp& app);

// Each web view, before its first navigation: the scripts for every document and the channel.
void attach_page_bridge(PageBridge& bridge, WebKitWebView* view, const std::string& window_label,
                        const std::string& webview_label);

}  // namespace nuvra::gtk
