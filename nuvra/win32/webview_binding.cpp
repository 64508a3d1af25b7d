#include "nuvra/win32/webview_binding.hpp"

namespace nuvra::win32 {

tl::expected<std::unique_ptr<WebViewBinding>, app::ShellError> WebViewBinding::start(
    const WebViewLoader& /*loader*/, HWND /*parent*/, app::ShellApp& /*app*/,
    app::WindowSpec /*spec*/, std::optional<std::wstring> /*user_data_folder*/,
    bool /*dark_theme*/) {
  return tl::unexpected(app::ShellError(app::ShellError::Kind::WebviewCreation,
                                        "the web view binding is not built yet"));
}

void WebViewBinding::resize(RECT /*client*/) {}
void WebViewBinding::parent_moved() {}
void WebViewBinding::theme_changed(bool /*dark*/) {}
WebViewBinding::~WebViewBinding() = default;

}  // namespace nuvra::win32
