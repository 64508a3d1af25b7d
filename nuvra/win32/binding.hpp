#pragma once
// The web view of one window, shared by the files of its parts: set-up, resource requests,
// messages and frames. Only the binding's own files include it.
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/shell_error.hpp"
#include "nuvra/app/window_spec.hpp"
#include "nuvra/http/exchange.hpp"
#include "nuvra/ipc/transports.hpp"
#include "nuvra/win32/com.hpp"
#include "nuvra/win32/runtime_call.hpp"
#include "nuvra/win32/webview2_interfaces.hpp"
#include "nuvra/win32/webview_binding.hpp"
#include "nuvra/win32/webview_loader.hpp"

namespace nuvra::win32 {

// One asynchronous creation: its completion, shared with the handler, which may outlive a
// failed start.
template <typename T>
struct Step {
  bool done = false;
  HRESULT error = S_OK;
  ComPtr<T> result;

  HRESULT complete(HRESULT e, T* created) {
    done = true;
    error = FAILED(e) ? e : (created == nullptr ? E_POINTER : S_OK);
    if (SUCCEEDED(error)) {
      created->AddRef();
      result = ComPtr<T>::adopt(created);
    }
    return S_OK;
  }
};

// Adds `f` as the handler of one event of `source` through its add and remove methods; the
// removal, with its token, goes into `removals`.
template <typename Handler, const GUID& Iid, typename Source, typename Add, typename Remove,
          typename F>
HRESULT add_handler(const char* what, const ComPtr<Source>& source, Add add, Remove remove, F f,
                    std::vector<std::function<void()>>& removals) {
  auto handler = make_callback<Handler, Iid>(std::move(f));
  EventRegistrationToken token{};
  if (HRESULT hr = (source.get()->*add)(handler.get(), &token); FAILED(hr)) return hr;
  removals.push_back([source, remove, token, what] {
    if (HRESULT hr = (source.get()->*remove)(token); FAILED(hr))
      report(hresult_text(what, hr) + " (removing)");
  });
  return S_OK;
}

class Binding final : public WebViewBinding {
 public:
  Binding(app::ShellApp& app, app::WindowSpec spec)
      : app_(app), spec_(std::move(spec)), labels_{spec_.label, spec_.label} {}

  ~Binding() override { close(); }

  tl::expected<void, app::ShellError> build(const WebViewLoader& loader, HWND parent,
                                            const std::optional<std::wstring>& user_data_folder,
                                            bool dark);
  void resize_to(RECT client) {
    if (!controller_) return;
    if (HRESULT hr = controller_->put_Bounds(client); FAILED(hr))
      report(hresult_text("put_Bounds", hr));
  }
  void moved() {
    if (!controller_) return;
    if (HRESULT hr = controller_->NotifyParentWindowPositionChanged(); FAILED(hr)) {
      report(hresult_text("NotifyParentWindowPositionChanged", hr));
    }
  }
  bool quit_received() const { return quit_received_; }
  void set_theme(bool dark) {
    if (auto done = apply_color_scheme(dark); !done) report(done.error().detail());
  }

 private:
  // Runs the thread's message loop until `done` holds: the web view's completions arrive as
  // messages. Called only from start(), never from inside a web-view callback.
  tl::expected<void, app::ShellError> pump_until(const bool& done, const char* waiting_for);
  tl::expected<void, app::ShellError> create_environment(
      const WebViewLoader& loader, const std::optional<std::wstring>& user_data_folder);
  tl::expected<void, app::ShellError> create_controller(HWND parent);
  tl::expected<void, app::ShellError> apply_settings();
  tl::expected<void, app::ShellError> apply_color_scheme(bool dark);
  // Visible and focused, once its settings hold.
  tl::expected<void, app::ShellError> show();
  tl::expected<void, app::ShellError> add_handlers();
  tl::expected<void, app::ShellError> add_document_scripts();
  tl::expected<void, app::ShellError> navigate();

  template <typename Handler, const GUID& Iid, typename Add, typename Remove, typename F>
  tl::expected<void, app::ShellError> subscribe(const char* what, Add add, Remove remove, F f);

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT put_answer(ICoreWebView2WebResourceRequestedEventArgs& args,
                     const http::Response& response);
  // Holds a request left unanswered, failing the oldest held past the bound.
  void hold(ICoreWebView2WebResourceRequestedEventArgs& args,
            ComPtr<ICoreWebView2Deferral> deferral);
  // A page message from the top document (`frame` null) or from a frame, answered there.
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args, ICoreWebView2Frame2* frame);
  void run_script(const std::string& script, ICoreWebView2Frame2* frame);
  void close();

  // One iframe of the page, from its FrameCreated to its Destroyed event.
  struct TrackedFrame {
    ComPtr<ICoreWebView2Frame2> frame;
    std::vector<std::function<void()>> unsubscribe;
  };
  tl::expected<void, app::ShellError> add_frame_handlers();
  HRESULT on_frame_created(ICoreWebView2FrameCreatedEventArgs* args);
  HRESULT on_frame_message(ICoreWebView2Frame* sender,
                           ICoreWebView2WebMessageReceivedEventArgs* args);
  // Removes the frame's handlers and lets it go; nothing when it is not tracked (any more).
  void forget_frame(const TrackedFrame* frame);

  app::ShellApp& app_;
  app::WindowSpec spec_;
  ipc::WebViewLabels labels_;
  ipc::Host host_;

  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  ComPtr<ICoreWebView2Profile> profile_;
  // remove_X calls with their tokens, run when the web view closes.
  std::vector<std::function<void()>> unsubscribe_;
  std::vector<std::unique_ptr<TrackedFrame>> frames_;
  // A quit message ended one of the build's waits.
  bool quit_received_ = false;
  // Requests the host leaves unanswered (a wrong invoke key), oldest first; those still held
  // when the web view closes are let go unanswered.
  struct HeldRequest {
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComPtr<ICoreWebView2Deferral> deferral;
  };
  std::deque<HeldRequest> held_;
};

}  // namespace nuvra::win32
