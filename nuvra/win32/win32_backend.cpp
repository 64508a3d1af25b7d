// The window backend on Win32 and the WebView2 runtime: the selection point of programs that link
// nuvra_win32.
#include <windows.h>
#include <objbase.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/backend.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/win32/desktop.hpp"
#include "nuvra/win32/webview_binding.hpp"
#include "nuvra/win32/webview_loader.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {
namespace {

constexpr const wchar_t* window_class = L"Nuvra Window";
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_ex_style = 0;

LONG scaled(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

struct WindowState {
  HWND window = nullptr;
  std::optional<app::LogicalSize> min_inner_size;
  bool dark = false;
  HICON icon = nullptr;
  std::unique_ptr<WebViewBinding> web_view;
};

class Win32Backend final : public app::Backend {
 public:
  ~Win32Backend() override {
    release_all();
    for (HICON icon : icons_) DestroyIcon(icon);
  }

  tl::expected<int, app::ShellError> run(app::ShellApp& /*app*/,
                                         std::function<void()> ready) override {
    request_dpi_awareness(system_dpi_awareness_calls());
    com_ready_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // No loader, or a loader that knows no runtime, both mean: no runtime.
    if (auto loader = load_webview_loader(); loader && installed_runtime_version(*loader)) {
      loader_ = std::move(*loader);
    }
    ready();
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
      if (got == -1) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // A quit message from outside ends the program as the last window's close does: with 0,
    // whatever code it carries.
    release_all();
    return 0;
  }

  tl::expected<void, app::ShellError> create_window(app::ShellApp& app,
                                                    app::WindowSpec spec) override {
    const app::AppContext& context = app.context();

    // Prepared before anything is created: the icon and the user-data folder.
    HICON icon = nullptr;
    if (context.default_window_icon) icon = icon_from_rgba(*context.default_window_icon);
    if (icon != nullptr) icons_.push_back(icon);
    auto folder = prepare_user_data_folder(context.settings.identifier);
    if (!folder) return tl::unexpected(std::move(folder.error()));

    auto state = std::make_unique<WindowState>();
    state->min_inner_size = spec.min_inner_size;
    state->dark = dark_app_theme();
    state->icon = icon;

    if (!register_class()) {
      return tl::unexpected(app::ShellError(app::ShellError::Kind::WindowCreation, {}));
    }
    DWORD style = window_style;
    if (!spec.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    const std::wstring title = widen(spec.title);
    HWND window = CreateWindowExW(window_ex_style, window_class, title.c_str(), style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), state.get());
    if (window == nullptr) {
      return tl::unexpected(app::ShellError(app::ShellError::Kind::WindowCreation, {}));
    }
    WindowState& live = *state;
    live.window = window;
    windows_.push_back(std::move(state));
    ++open_windows_;

    // The size follows the monitor the window opened on.
    const UINT dpi = dpi_of(window);
    const SIZE outer = outer_size(
        SIZE{scaled(spec.inner_size.width, dpi), scaled(spec.inner_size.height, dpi)}, style,
        window_ex_style, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (icon != nullptr) {
      SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    }
    apply_title_bar_theme(window, live.dark);
    ShowWindow(window, SW_SHOWNORMAL);  // shown at once, before the web view exists
    UpdateWindow(window);
    SetForegroundWindow(window);

    if (!loader_) {
      show_missing_runtime_dialog(window);
      DestroyWindow(window);
      return tl::unexpected(app::ShellError(
          app::ShellError::Kind::Runtime, "Could not find the webview runtime, make sure it is installed"));
    }
    auto web_view = WebViewBinding::start(*loader_, window, app, std::move(spec),
                                          std::move(*folder), live.dark);
    if (!web_view) {
      DestroyWindow(window);
      if (std::holds_alternative<QuitMessage>(web_view.error())) end_on_quit();
      return tl::unexpected(std::get<app::ShellError>(std::move(web_view.error())));
    }
    // Closed by the user while the build waited: its state is gone, and the quit its close
    // posted ends the loop.
    if (!IsWindow(window)) return {};
    live.web_view = std::move(*web_view);
    RECT client;
    GetClientRect(window, &client);
    live.web_view->resize(client);
    return {};
  }

 private:
  // Once per process. A class of that name that this program did not register (another module
  // of the process took it) would give the window someone else's procedure: a failure too.
  bool register_class() {
    if (class_registered_) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = &Win32Backend::window_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = window_class;
    class_registered_ = RegisterClassExW(&wc) != 0;
    return class_registered_;
  }

  // Every window and its web view, then the apartment: the runtime's objects must all be
  // released before it ends.
  void release_all() {
    std::vector<HWND> open;
    for (const auto& w : windows_) open.push_back(w->window);
    for (HWND window : open) DestroyWindow(window);  // each releases its web view
    windows_.clear();
    if (com_ready_) CoUninitialize();
    com_ready_ = false;
  }

  // A quit message during a build ends the program as it would in the loop.
  [[noreturn]] void end_on_quit() {
    release_all();
    std::exit(0);
  }

  void window_destroyed(WindowState* state) {
    state->web_view.reset();
    std::erase_if(windows_, [state](const auto& w) { return w.get() == state; });
    if (--open_windows_ == 0) PostQuitMessage(0);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_GETMINMAXINFO:
        if (state->min_inner_size) {
          const UINT dpi = dpi_of(window);
          const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
          const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
          const SIZE least = outer_size(SIZE{scaled(state->min_inner_size->width, dpi),
                                             scaled(state->min_inner_size->height, dpi)},
                                        style, ex_style, dpi);
          auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
          info->ptMinTrackSize = POINT{least.cx, least.cy};
          return 0;
        }
        break;
      case WM_SIZE:
        if (state->web_view) {
          RECT client;
          GetClientRect(window, &client);
          state->web_view->resize(client);
        }
        break;
      case WM_MOVE:
      case WM_MOVING:
        if (state->web_view) state->web_view->parent_moved();
        break;
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETTINGCHANGE:
        if (lparam != 0 &&
            std::wstring_view(reinterpret_cast<LPCWSTR>(lparam)) == L"ImmersiveColorSet") {
          if (const bool dark = dark_app_theme(); dark != state->dark) {
            state->dark = dark;
            apply_title_bar_theme(window, dark);
            if (state->web_view) state->web_view->theme_changed(dark);
          }
        }
        break;
      case WM_DESTROY:
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        backend().window_destroyed(state);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  static Win32Backend& backend() { return *instance_; }

 public:
  Win32Backend() { instance_ = this; }

 private:
  static inline Win32Backend* instance_ = nullptr;
  bool com_ready_ = false;
  bool class_registered_ = false;
  std::optional<WebViewLoader> loader_;
  std::vector<std::unique_ptr<WindowState>> windows_;
  std::vector<HICON> icons_;
  int open_windows_ = 0;
};

}  // namespace
}  // namespace nuvra::win32

// Named by the link options of nuvra_win32 so that the selection point below is always linked.
extern "C" {
extern const char nuvra_win32_backend[];
const char nuvra_win32_backend[] = "win32";
}

namespace nuvra::app {

tl::expected<std::unique_ptr<Backend>, ShellError> make_backend() {
  return std::make_unique<win32::Win32Backend>();
}

}  // namespace nuvra::app
