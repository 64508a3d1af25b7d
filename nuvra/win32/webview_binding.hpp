#pragma once
// The web view of one window: environment, controller and web view of the WebView2 runtime.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/shell_error.hpp"
#include "nuvra/app/window_spec.hpp"
#include "nuvra/win32/webview_loader.hpp"

namespace nuvra::win32 {

// A quit message came while the build waited for the runtime: the program is to end, as on
// any quit, rather than fail.
struct QuitMessage {};
using StartFailure = std::variant<app::ShellError, QuitMessage>;

class WebViewBinding {
 public:
  // Creates environment, controller and web view in `parent`, applies the settings, registers
  // the document scripts and handlers, then navigates. Errors carry the failing call's HRESULT.
  // Whatever the runtime handed out is released again when it fails.
  static tl::expected<std::unique_ptr<WebViewBinding>, StartFailure> start(
      const WebViewLoader& loader, HWND parent, app::ShellApp& app, app::WindowSpec spec,
      std::optional<std::wstring> user_data_folder, bool dark_theme);

  void resize(RECT client);       // WM_SIZE
  void parent_moved();            // WM_MOVE / WM_MOVING
  void theme_changed(bool dark);  // the window's theme changed
  virtual ~WebViewBinding();

 protected:
  WebViewBinding() = default;
};

}  // namespace nuvra::win32
