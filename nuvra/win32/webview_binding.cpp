/*
 * Builds one window's WebView2 web view and tears it down again. Binding::build first checks that
 * the calling thread is in a single-threaded COM apartment and creates the IPC host, then runs the
 * creation steps in a fixed order and stops at the first failure. pump_until dispatches the
 * thread's messages until a flag it reads by reference turns true. WebViewBinding::start wraps
 * build and reports a quit message seen during that wait as QuitMessage rather than as an error.
 * The public WebViewBinding methods cast `this` to Binding, which holds because start only ever
 * creates a Binding.
 */
#include "nuvra/win32/webview_binding.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/navigation_decision.hpp"
#include "nuvra/app/page_bridge.hpp"
#include "nuvra/win32/binding.hpp"

namespace nuvra::win32 {

// The flag is read again on every pass, so only a handler dispatched inside this loop can end the
// wait; if nothing ever sets it, the loop runs until WM_QUIT or a GetMessageW error.
tl::expected<void, app::ShellError> Binding::pump_until(const bool& done, const char* waiting_for) {
  while (!done) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // Zero means WM_QUIT was taken from the queue and is now consumed, so quit_received_ records
    // it for start to report as QuitMessage.
    if (got == 0) {
      quit_received_ = true;
      return tl::unexpected(
          app::ShellError(app::ShellError::Kind::WebviewCreation,
                          std::string("the message loop ended while waiting for ") + waiting_for));
    }
    if (got == -1) return failure("GetMessageW", HRESULT_FROM_WIN32(GetLastError()));
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return {};
}

tl::expected<void, app::ShellError> Binding::build(
    const WebViewLoader& loader, HWND parent, const std::optional<std::wstring>& user_data_folder,
    bool dark) {
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  if (HRESULT hr = CoGetApartmentType(&apartment, &qualifier); FAILED(hr)) {
    return failure("CoGetApartmentType", hr);
  }
  // WebView2 needs an STA, so an MTA or neutral apartment fails with RPC_E_CHANGED_MODE before
  // anything is created.
  if (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA) {
    return failure("the web view's single-threaded apartment", RPC_E_CHANGED_MODE);
  }
  host_ = app::make_ipc_host(app_);
  // Order matters: the controller is created from the environment, and handlers and document
  // scripts are registered before navigate, so the first page already gets them.
  if (auto done = create_environment(loader, user_data_folder); !done) return done;
  if (auto done = create_controller(parent); !done) return done;
  if (auto done = apply_settings(); !done) return done;
  if (auto done = apply_color_scheme(dark); !done) return done;
  if (auto done = show(); !done) return done;
  if (auto done = add_handlers(); !done) return done;
  if (auto done = add_document_scripts(); !done) return done;
  return navigate();
}

HRESULT Binding::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (HRESULT hr = args->get_Uri(&uri); FAILED(hr)) {
    // Without its address the filter cannot say yes.
    report(hresult_text("NavigationStarting: get_Uri", hr));
    // The navigation is cancelled, and the HRESULT returned is the cancel's own, not get_Uri's.
    return args->put_Cancel(TRUE);
  }
  // An address that does not parse goes through unasked, unless only a missing icu.dll keeps it
  // from parsing.
  if (app::navigation_allowed(spec_.navigation_handler, take(uri))) return S_OK;
  const HRESULT hr = args->put_Cancel(TRUE);
  if (FAILED(hr)) report(hresult_text("NavigationStarting: put_Cancel", hr));
  return hr;
}

void Binding::close() {
  // Each frame's subscriptions are removed before frames_ is cleared, while the frame objects are
  // still alive.
  held_.clear();
  for (auto& frame : frames_) {
    for (auto& remove : frame->unsubscribe) remove();
  }
  frames_.clear();
  // The web view's own removals run only while webview_ is still set; otherwise they are dropped
  // unrun.
  if (webview_) {
    for (auto& remove : unsubscribe_) remove();
  }
  unsubscribe_.clear();
  profile_.reset();
  webview_.reset();
  if (controller_) {
    // Close runs after the web view reference is released; a failure is only reported, and the
    // references are reset regardless.
    if (HRESULT hr = controller_->Close(); FAILED(hr)) report(hresult_text("Controller Close", hr));
  }
  controller_.reset();
  environment_.reset();
}

tl::expected<std::unique_ptr<WebViewBinding>, StartFailure> WebViewBinding::start(
    const WebViewLoader& loader, HWND parent, app::ShellApp& app, app::WindowSpec spec,
    std::optional<std::wstring> user_data_folder, bool dark_theme) {
  auto binding = std::make_unique<Binding>(app, std::move(spec));
  if (auto built = binding->build(loader, parent, user_data_folder, dark_theme); !built) {
    // A quit during the wait outranks the error build returned.
    if (binding->quit_received()) return tl::unexpected(StartFailure(QuitMessage{}));
    return tl::unexpected(StartFailure(std::move(built.error())));
  }
  return binding;
}

// These casts hold only because start creates every instance as a Binding.
void WebViewBinding::resize(RECT client) { static_cast<Binding*>(this)->resize_to(client); }
void WebViewBinding::parent_moved() { static_cast<Binding*>(this)->moved(); }
void WebViewBinding::theme_changed(bool dark) { static_cast<Binding*>(this)->set_theme(dark); }
WebViewBinding::~WebViewBinding() = default;

}  // namespace nuvra::win32
