// The web view's set-up: environment, controller, settings, handlers, document scripts, first
// address.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra/app/page_bridge.hpp"
#include "nuvra/http/served_address.hpp"
#include "nuvra/scripts/document_scripts.hpp"
#include "nuvra/win32/binding.hpp"
#include "nuvra/win32/webview_options.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {
namespace {

// Only the exact value "true" turns automation on; "TRUE", "1" or an unset variable leave it off.
constexpr const char* automation_variable = "NUVRA_WEBVIEW_AUTOMATION";
// The page-side function the message-port script is built on; what pages post through it arrives
// in the WebMessageReceived handler added below.
constexpr const char* message_channel = "window.chrome.webview.postMessage";

bool automation_mode() {
  const char* value = std::getenv(automation_variable);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

}  // namespace

// The runtime reports the environment through a completion handler, so this call waits in
// pump_until until the shared Step is done. The Step is shared so the callback can still write to
// it if the wait ends early. The call itself and its completion can fail separately, and
// environment_ is set only when both succeed. create_controller and put_answer need environment_,
// so this runs first.
tl::expected<void, app::ShellError> Binding::create_environment(
    const WebViewLoader& loader, const std::optional<std::wstring>& user_data_folder) {
  auto options = make_environment_options();
  auto step = std::make_shared<Step<ICoreWebView2Environment>>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [step](HRESULT error, ICoreWebView2Environment* created) {
        return step->complete(error, created);
      });
  const HRESULT hr = loader.create_environment_with_options(
      nullptr, user_data_folder ? user_data_folder->c_str() : nullptr, options.get(),
      handler.get());
  if (FAILED(hr)) return failure("CreateCoreWebView2EnvironmentWithOptions", hr);
  // A failed wait is returned as is, before step->error is read.
  if (auto waited = pump_until(step->done, "the web-view environment"); !waited) return waited;
  if (FAILED(step->error)) return failure("creating the web-view environment", step->error);
  environment_ = std::move(step->result);
  return {};
}

// Needs environment_. Waits for the controller as create_environment waits for the environment,
// sizes it to the parent's client area, and takes webview_ from it; the later set-up steps use
// webview_.
tl::expected<void, app::ShellError> Binding::create_controller(HWND parent) {
  auto step = std::make_shared<Step<ICoreWebView2Controller>>();
  auto handler = make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [step](HRESULT error, ICoreWebView2Controller* created) {
        return step->complete(error, created);
      });
  if (HRESULT hr = environment_->CreateCoreWebView2Controller(parent, handler.get()); FAILED(hr)) {
    return failure("CreateCoreWebView2Controller", hr);
  }
  if (auto waited = pump_until(step->done, "the web-view controller"); !waited) return waited;
  if (FAILED(step->error)) return failure("creating the web-view controller", step->error);
  controller_ = std::move(step->result);

  RECT client{};
  GetClientRect(parent, &client);
  if (HRESULT hr = controller_->put_Bounds(client); FAILED(hr)) return failure("put_Bounds", hr);
  if (HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr)) {
    return failure("get_CoreWebView2", hr);
  }
  return {};
}

// Needs controller_. Makes the view visible and moves keyboard focus into it; either failure ends
// with a ShellError.
tl::expected<void, app::ShellError> Binding::show() {
  if (HRESULT hr = controller_->put_IsVisible(TRUE); FAILED(hr))
    return failure("put_IsVisible", hr);
  if (HRESULT hr = controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      FAILED(hr)) {
    return failure("MoveFocus", hr);
  }
  return {};
}

// In this order; each later settings interface is asked for when its setting comes.
tl::expected<void, app::ShellError> Binding::apply_settings() {
  // Any failing setting ends the whole call, so the settings after it are not applied.
  ComPtr<ICoreWebView2Settings> settings;
  if (HRESULT hr = webview_->get_Settings(settings.put()); FAILED(hr))
    return failure("get_Settings", hr);
  if (HRESULT hr = settings->put_IsStatusBarEnabled(FALSE); FAILED(hr)) {
    return failure("put_IsStatusBarEnabled", hr);
  }
  if (HRESULT hr = settings->put_AreDefaultContextMenusEnabled(TRUE); FAILED(hr)) {
    return failure("put_AreDefaultContextMenusEnabled", hr);
  }
  if (HRESULT hr = settings->put_IsZoomControlEnabled(FALSE); FAILED(hr)) {
    return failure("put_IsZoomControlEnabled", hr);
  }
  // Automation drives the page through the developer-tools protocol.
  if (HRESULT hr = settings->put_AreDevToolsEnabled(automation_mode() ? TRUE : FALSE); FAILED(hr)) {
    return failure("put_AreDevToolsEnabled", hr);
  }
  if (HRESULT hr = settings->put_IsScriptEnabled(TRUE); FAILED(hr))
    return failure("put_IsScriptEnabled", hr);
  // ICoreWebView2Settings2 is asked for only when a user agent is given, so a runtime without it
  // fails here only then; the interfaces below are required in every case.
  if (spec_.user_agent) {
    ComPtr<ICoreWebView2Settings2> settings2;
    if (HRESULT hr = settings.query(IID_ICoreWebView2Settings2, settings2); FAILED(hr)) {
      return failure("QueryInterface(ICoreWebView2Settings2)", hr);
    }
    if (HRESULT hr = settings2->put_UserAgent(widen(*spec_.user_agent).c_str()); FAILED(hr)) {
      return failure("put_UserAgent", hr);
    }
  }
  // Browser accelerator keys stay at the runtime's default.
  ComPtr<ICoreWebView2Settings4> settings4;
  if (HRESULT hr = settings.query(IID_ICoreWebView2Settings4, settings4); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2Settings4)", hr);
  }
  if (HRESULT hr = settings4->put_IsGeneralAutofillEnabled(TRUE); FAILED(hr)) {
    return failure("put_IsGeneralAutofillEnabled", hr);
  }
  ComPtr<ICoreWebView2Settings5> settings5;
  if (HRESULT hr = settings.query(IID_ICoreWebView2Settings5, settings5); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2Settings5)", hr);
  }
  if (HRESULT hr = settings5->put_IsPinchZoomEnabled(FALSE); FAILED(hr)) {
    return failure("put_IsPinchZoomEnabled", hr);
  }
  ComPtr<ICoreWebView2Settings6> settings6;
  if (HRESULT hr = settings.query(IID_ICoreWebView2Settings6, settings6); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2Settings6)", hr);
  }
  if (HRESULT hr = settings6->put_IsSwipeNavigationEnabled(FALSE); FAILED(hr)) {
    return failure("put_IsSwipeNavigationEnabled", hr);
  }
  ComPtr<ICoreWebView2Settings9> settings9;
  if (HRESULT hr = settings.query(IID_ICoreWebView2Settings9, settings9); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2Settings9)", hr);
  }
  if (HRESULT hr = settings9->put_IsNonClientRegionSupportEnabled(TRUE); FAILED(hr)) {
    return failure("put_IsNonClientRegionSupportEnabled", hr);
  }
  return {};
}

// With no webview_ yet, it returns success having done nothing. The profile is fetched once
// through ICoreWebView2_13 and kept in profile_, so a later theme change only puts the scheme.
// dark true gives the dark scheme, false the light one.
tl::expected<void, app::ShellError> Binding::apply_color_scheme(bool dark) {
  if (!profile_) {
    if (!webview_) return {};
    ComPtr<ICoreWebView2_13> webview13;
    if (HRESULT hr = webview_.query(IID_ICoreWebView2_13, webview13); FAILED(hr)) {
      return failure("QueryInterface(ICoreWebView2_13)", hr);
    }
    if (HRESULT hr = webview13->get_Profile(profile_.put()); FAILED(hr))
      return failure("get_Profile", hr);
  }
  const auto scheme =
      dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
  if (HRESULT hr = profile_->put_PreferredColorScheme(scheme); FAILED(hr)) {
    return failure("put_PreferredColorScheme", hr);
  }
  return {};
}

// Hands add and remove to add_handler together with unsubscribe_, and turns a failing HRESULT into
// a ShellError named by what.
template <typename Handler, const GUID& Iid, typename Add, typename Remove, typename F>
tl::expected<void, app::ShellError> Binding::subscribe(const char* what, Add add, Remove remove,
                                                       F f) {
  if (HRESULT hr =
          add_handler<Handler, Iid>(what, webview_, add, remove, std::move(f), unsubscribe_);
      FAILED(hr)) {
    return failure(what, hr);
  }
  return {};
}

// Adds the handlers one after another. done carries the first failure, and each later subscription
// runs only while done holds, so a failure skips every step after it. The frame handlers join the
// same chain. Resource filters for every custom scheme are added last.
tl::expected<void, app::ShellError> Binding::add_handlers() {
  using W = ICoreWebView2;
  auto done = subscribe<ICoreWebView2NavigationStartingEventHandler,
                        IID_ICoreWebView2NavigationStartingEventHandler>(
      "add_NavigationStarting", &W::add_NavigationStarting, &W::remove_NavigationStarting,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(args);
      });
  // Page loads and title changes: nothing in this platform listens for them yet.
  if (done) {
    done = subscribe<ICoreWebView2NavigationCompletedEventHandler,
                     IID_ICoreWebView2NavigationCompletedEventHandler>(
        "add_NavigationCompleted", &W::add_NavigationCompleted, &W::remove_NavigationCompleted,
        [](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) { return S_OK; });
  }
  if (done) {
    done = subscribe<ICoreWebView2DocumentTitleChangedEventHandler,
                     IID_ICoreWebView2DocumentTitleChangedEventHandler>(
        "add_DocumentTitleChanged", &W::add_DocumentTitleChanged, &W::remove_DocumentTitleChanged,
        [](ICoreWebView2*, IUnknown*) { return S_OK; });
  }
  if (done) {
    done = subscribe<ICoreWebView2NewWindowRequestedEventHandler,
                     IID_ICoreWebView2NewWindowRequestedEventHandler>(
        "add_NewWindowRequested", &W::add_NewWindowRequested, &W::remove_NewWindowRequested,
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          // Handled with no window set: nothing opens.
          const HRESULT hr = args->put_Handled(TRUE);
          if (FAILED(hr)) report(hresult_text("NewWindowRequested: put_Handled", hr));
          return hr;
        });
  }
  if (done) {
    // The page cannot close the window; the handler only takes the request.
    done = subscribe<ICoreWebView2WindowCloseRequestedEventHandler,
                     IID_ICoreWebView2WindowCloseRequestedEventHandler>(
        "add_WindowCloseRequested", &W::add_WindowCloseRequested, &W::remove_WindowCloseRequested,
        [](ICoreWebView2*, IUnknown*) { return S_OK; });
  }
  if (done) {
    done = subscribe<ICoreWebView2WebMessageReceivedEventHandler,
                     IID_ICoreWebView2WebMessageReceivedEventHandler>(
        "add_WebMessageReceived", &W::add_WebMessageReceived, &W::remove_WebMessageReceived,
        [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          return on_message(args, nullptr);
        });
  }
  if (done) {
    done = subscribe<ICoreWebView2WebResourceRequestedEventHandler,
                     IID_ICoreWebView2WebResourceRequestedEventHandler>(
        "add_WebResourceRequested", &W::add_WebResourceRequested, &W::remove_WebResourceRequested,
        [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
          return on_resource_requested(args);
        });
  }
  // add_frame_handlers runs only if every subscription above succeeded.
  if (done) done = add_frame_handlers();
  if (!done) return done;

  // The older filter call reaches only the main frame and its same-origin frames.
  ComPtr<ICoreWebView2_22> webview22;
  // A runtime without ICoreWebView2_22 ends set-up here, after the handlers were already added.
  if (HRESULT hr = webview_.query(IID_ICoreWebView2_22, webview22); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2_22)", hr);
  }
  // Each scheme in http::custom_schemes gives one or more address patterns. Each pattern is
  // registered for all resource contexts and all request source kinds, and the first failing
  // registration ends the call.
  for (const std::string_view scheme : http::custom_schemes) {
    for (const std::string& filter : http::served_address_patterns(scheme)) {
      if (HRESULT hr = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
              widen(filter).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
          FAILED(hr)) {
        return failure("AddWebResourceRequestedFilterWithRequestSourceKinds", hr);
      }
    }
  }
  return {};
}

// The message-port script always comes first, then the app's scripts for this window and web view
// in the order document_scripts_for gives. Each registration completes on its own. The completions
// are counted in one shared Completions, and this call pumps messages until all of them have
// arrived.
tl::expected<void, app::ShellError> Binding::add_document_scripts() {
  std::vector<std::string> texts{scripts::message_port_script(message_channel)};
  for (auto& script : app::document_scripts_for(app_, labels_.window, labels_.webview)) {
    texts.push_back(std::move(script.text));
  }

  // Shared with the completions, which may outlive a failed start.
  struct Completions {
    // The number of registrations, one per text.
    std::size_t expected = 0;
    std::size_t arrived = 0;
    // Only the first failing completion is kept; later errors leave it as is.
    HRESULT first_error = S_OK;
    // Set when arrived reaches expected; pump_until watches it.
    bool done = false;
  };
  auto completions = std::make_shared<Completions>();
  completions->expected = texts.size();
  for (const std::string& text : texts) {
    auto handler =
        make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [completions](HRESULT error, LPCWSTR) -> HRESULT {
              if (FAILED(error) && SUCCEEDED(completions->first_error))
                completions->first_error = error;
              // With three texts, done turns true on the third completion, in whatever order they
              // come; a failed completion still counts as arrived.
              completions->done = ++completions->arrived == completions->expected;
              return S_OK;
            });
    // If a registration fails here, earlier ones may still complete later. They write into
    // Completions, which each handler keeps alive through its copy of the shared pointer.
    if (HRESULT hr =
            webview_->AddScriptToExecuteOnDocumentCreated(widen(text).c_str(), handler.get());
        FAILED(hr)) {
      return failure("AddScriptToExecuteOnDocumentCreated", hr);
    }
  }
  // texts always holds the message-port script, so expected is at least 1 and a completion can set
  // done.
  if (auto waited = pump_until(completions->done, "the document scripts"); !waited) return waited;
  if (FAILED(completions->first_error)) {
    return failure("AddScriptToExecuteOnDocumentCreated (completion)", completions->first_error);
  }
  return {};
}

// Only External and CustomScheme start addresses are navigated to; any other alternative of where
// is refused with a WebviewCreation error and no navigation.
tl::expected<void, app::ShellError> Binding::navigate() {
  std::string target;
  if (const auto* external = std::get_if<app::StartUrl::External>(&spec_.start.where)) {
    target = std::string(external->url.href());
  } else if (const auto* custom = std::get_if<app::StartUrl::CustomScheme>(&spec_.start.where)) {
    target = std::string(custom->url.href());
  } else {
    return tl::unexpected(app::ShellError(app::ShellError::Kind::WebviewCreation,
                                          "an application path needs the application's own files"));
  }
  if (HRESULT hr = webview_->Navigate(widen(target).c_str()); FAILED(hr))
    return failure("Navigate", hr);
  return {};
}

}  // namespace nuvra::win32
