#include "nuvra/win32/webview_binding.hpp"

#include <objbase.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/navigation_decision.hpp"
#include "nuvra/app/page_bridge.hpp"
#include "nuvra/http/exchange.hpp"
#include "nuvra/ipc/transports.hpp"
#include "nuvra/scripts/document_scripts.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "nuvra/win32/com.hpp"
#include "nuvra/win32/webview2_interfaces.hpp"
#include "nuvra/win32/webview_options.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {
namespace {

constexpr const char* automation_variable = "NUVRA_WEBVIEW_AUTOMATION";
constexpr const char* message_channel = "window.chrome.webview.postMessage";
constexpr const wchar_t* scheme_filters[] = {L"http://ipc.localhost/*",
                                             L"http://nuvra.localhost/*"};

// "what failed: HRESULT 0x80004005"
std::string hresult_text(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " failed: HRESULT " + code;
}

tl::unexpected<app::ShellError> failure(const char* what, HRESULT hr) {
  return tl::unexpected(
      app::ShellError(app::ShellError::Kind::WebviewCreation, hresult_text(what, hr)));
}

// Failures once the web view runs have no caller to go back to: one line on standard error.
void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// A string the runtime handed out, freed.
std::string take(LPWSTR text) {
  std::string out = text == nullptr ? std::string() : narrow(text);
  if (text != nullptr) CoTaskMemFree(text);
  return out;
}

bool automation_mode() {
  const char* value = std::getenv(automation_variable);
  return value != nullptr && std::strcmp(value, "true") == 0;
}

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
    default:
      return "";
  }
}

tl::expected<std::vector<std::uint8_t>, HRESULT> read_all(IStream* stream) {
  std::vector<std::uint8_t> out;
  if (stream == nullptr) return out;
  std::uint8_t buffer[16384];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(buffer, sizeof buffer, &got);
    if (FAILED(hr)) return tl::unexpected(hr);
    out.insert(out.end(), buffer, buffer + got);
    if (got == 0 || hr == S_FALSE) return out;
  }
}

tl::expected<http::Request, std::string> read_request(ICoreWebView2WebResourceRequest& source) {
  http::Request request;
  LPWSTR text = nullptr;
  if (HRESULT hr = source.get_Method(&text); FAILED(hr))
    return tl::unexpected(hresult_text("get_Method", hr));
  request.method = take(text);
  text = nullptr;
  if (HRESULT hr = source.get_Uri(&text); FAILED(hr))
    return tl::unexpected(hresult_text("get_Uri", hr));
  request.url = take(text);

  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (HRESULT hr = source.get_Headers(headers.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_Headers", hr));
  }
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (HRESULT hr = headers->GetIterator(it.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("GetIterator", hr));
  }
  BOOL has = FALSE;
  if (HRESULT hr = it->get_HasCurrentHeader(&has); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_HasCurrentHeader", hr));
  }
  while (has) {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;
    if (HRESULT hr = it->GetCurrentHeader(&name, &value); FAILED(hr)) {
      return tl::unexpected(hresult_text("GetCurrentHeader", hr));
    }
    request.headers.push_back({take(name), take(value)});
    if (HRESULT hr = it->MoveNext(&has); FAILED(hr))
      return tl::unexpected(hresult_text("MoveNext", hr));
  }

  ComPtr<IStream> content;
  if (HRESULT hr = source.get_Content(content.put()); FAILED(hr)) {
    return tl::unexpected(hresult_text("get_Content", hr));
  }
  auto body = read_all(content.get());
  if (!body) return tl::unexpected(hresult_text("reading the request body", body.error()));
  request.body = std::move(*body);
  return request;
}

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
  tl::expected<void, app::ShellError> add_handlers();
  tl::expected<void, app::ShellError> add_document_scripts();
  tl::expected<void, app::ShellError> navigate();

  template <typename Handler, const GUID& Iid, typename Add, typename Remove, typename F>
  tl::expected<void, app::ShellError> subscribe(const char* what, Add add, Remove remove, F f);

  HRESULT on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void run_script(const std::string& script);
  void close();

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
  // Requests the host leaves unanswered (a wrong invoke key) stay pending until the end.
  std::vector<ComPtr<ICoreWebView2Deferral>> held_;
};

tl::expected<void, app::ShellError> Binding::pump_until(const bool& done, const char* waiting_for) {
  while (!done) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // the loop above us ends too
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
  if (auto waited = pump_until(step->done, "the web-view environment"); !waited) return waited;
  if (FAILED(step->error)) return failure("creating the web-view environment", step->error);
  environment_ = std::move(step->result);
  return {};
}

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
  if (HRESULT hr = controller_->put_IsVisible(TRUE); FAILED(hr))
    return failure("put_IsVisible", hr);
  if (HRESULT hr = controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      FAILED(hr)) {
    return failure("MoveFocus", hr);
  }
  if (HRESULT hr = controller_->get_CoreWebView2(webview_.put()); FAILED(hr)) {
    return failure("get_CoreWebView2", hr);
  }
  return {};
}

// In this order; each later settings interface is asked for when its setting comes.
tl::expected<void, app::ShellError> Binding::apply_settings() {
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

template <typename Handler, const GUID& Iid, typename Add, typename Remove, typename F>
tl::expected<void, app::ShellError> Binding::subscribe(const char* what, Add add, Remove remove,
                                                       F f) {
  auto handler = make_callback<Handler, Iid>(std::move(f));
  EventRegistrationToken token{};
  if (HRESULT hr = (webview_.get()->*add)(handler.get(), &token); FAILED(hr))
    return failure(what, hr);
  unsubscribe_.push_back([this, remove, token, what] {
    if (HRESULT hr = (webview_.get()->*remove)(token); FAILED(hr))
      report(hresult_text(what, hr) + " (removing)");
  });
  return {};
}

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
          return on_message(args);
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
  if (!done) return done;

  // The older filter call reaches only the main frame and its same-origin frames.
  ComPtr<ICoreWebView2_22> webview22;
  if (HRESULT hr = webview_.query(IID_ICoreWebView2_22, webview22); FAILED(hr)) {
    return failure("QueryInterface(ICoreWebView2_22)", hr);
  }
  for (const wchar_t* filter : scheme_filters) {
    if (HRESULT hr = webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        FAILED(hr)) {
      return failure("AddWebResourceRequestedFilterWithRequestSourceKinds", hr);
    }
  }
  return {};
}

tl::expected<void, app::ShellError> Binding::add_document_scripts() {
  std::vector<std::string> texts{scripts::message_port_script(message_channel)};
  for (auto& script : app::document_scripts_for(app_, labels_.window, labels_.webview)) {
    texts.push_back(std::move(script.text));
  }

  // Shared with the completions, which may outlive a failed start.
  struct Completions {
    std::size_t expected = 0;
    std::size_t arrived = 0;
    HRESULT first_error = S_OK;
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
              completions->done = ++completions->arrived == completions->expected;
              return S_OK;
            });
    if (HRESULT hr =
            webview_->AddScriptToExecuteOnDocumentCreated(widen(text).c_str(), handler.get());
        FAILED(hr)) {
      return failure("AddScriptToExecuteOnDocumentCreated", hr);
    }
  }
  if (auto waited = pump_until(completions->done, "the document scripts"); !waited) return waited;
  if (FAILED(completions->first_error)) {
    return failure("AddScriptToExecuteOnDocumentCreated (completion)", completions->first_error);
  }
  return {};
}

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

tl::expected<void, app::ShellError> Binding::build(
    const WebViewLoader& loader, HWND parent, const std::optional<std::wstring>& user_data_folder,
    bool dark) {
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  if (HRESULT hr = CoGetApartmentType(&apartment, &qualifier); FAILED(hr)) {
    return failure("CoGetApartmentType", hr);
  }
  if (apartment != APTTYPE_STA && apartment != APTTYPE_MAINSTA) {
    return failure("the web view's single-threaded apartment", RPC_E_CHANGED_MODE);
  }
  host_ = app::make_ipc_host(app_);
  if (auto done = create_environment(loader, user_data_folder); !done) return done;
  if (auto done = create_controller(parent); !done) return done;
  if (auto done = apply_settings(); !done) return done;
  if (auto done = apply_color_scheme(dark); !done) return done;
  if (auto done = add_handlers(); !done) return done;
  if (auto done = add_document_scripts(); !done) return done;
  return navigate();
}

HRESULT Binding::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  if (HRESULT hr = args->get_Uri(&uri); FAILED(hr)) {
    // Without its address the filter cannot say yes.
    report(hresult_text("NavigationStarting: get_Uri", hr));
    return args->put_Cancel(TRUE);
  }
  // An address that does not parse goes through unasked, unless only a missing icu.dll keeps it
  // from parsing.
  if (app::navigation_allowed(spec_.navigation_handler, take(uri))) return S_OK;
  const HRESULT hr = args->put_Cancel(TRUE);
  if (FAILED(hr)) report(hresult_text("NavigationStarting: put_Cancel", hr));
  return hr;
}

HRESULT Binding::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> source;
  if (HRESULT hr = args->get_Request(source.put()); FAILED(hr)) {
    report(hresult_text("WebResourceRequested: get_Request", hr));
    return hr;
  }
  auto request = read_request(*source.get());
  std::optional<http::Response> response;
  if (!request) {
    report("WebResourceRequested: " + request.error());
    response =
        http::Response{.status = 500, .headers = {{"Content-Type", "text/plain"}}, .body = {}};
  } else {
    const auto address = url::ParsedUrl::parse(request->url);
    const std::string_view host = address ? address->host_text().value_or("") : "";
    if (host == "ipc.localhost") {
      response = ipc::handle_ipc_request(host_, labels_, *request);
    } else if (host == "nuvra.localhost") {
      response = ipc::handle_asset_request(*app_.context().assets, *request);
    } else {
      return S_OK;  // not ours: the request goes on as it would have
    }
  }
  if (!response) {
    // Left unanswered on purpose: the request stays pending until the web view closes.
    ComPtr<ICoreWebView2Deferral> deferral;
    if (HRESULT hr = args->GetDeferral(deferral.put()); FAILED(hr)) {
      report(hresult_text("WebResourceRequested: GetDeferral", hr));
      return hr;
    }
    held_.push_back(std::move(deferral));
    return S_OK;
  }

  std::string header_block;
  for (const auto& h : response->headers) {
    if (!header_block.empty()) header_block += "\r\n";
    header_block += h.name + ": " + h.value;
  }
  ComPtr<IStream> body;
  if (!response->body.empty()) {
    body = ComPtr<IStream>::adopt(
        SHCreateMemStream(response->body.data(), static_cast<UINT>(response->body.size())));
    if (!body) {
      report(hresult_text("WebResourceRequested: SHCreateMemStream", E_OUTOFMEMORY));
      return E_OUTOFMEMORY;
    }
  }
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  if (HRESULT hr = environment_->CreateWebResourceResponse(
          body.get(), response->status, widen(reason_phrase(response->status)).c_str(),
          widen(header_block).c_str(), answer.put());
      FAILED(hr)) {
    report(hresult_text("WebResourceRequested: CreateWebResourceResponse", hr));
    return hr;
  }
  if (HRESULT hr = args->put_Response(answer.get()); FAILED(hr)) {
    report(hresult_text("WebResourceRequested: put_Response", hr));
    return hr;
  }
  return S_OK;
}

HRESULT Binding::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // The posting document's own address: a frame's message names the frame, not the top page.
  LPWSTR source = nullptr;
  if (HRESULT hr = args->get_Source(&source); FAILED(hr)) {
    report(hresult_text("WebMessageReceived: get_Source", hr));
    return hr;
  }
  const std::string sender = take(source);
  LPWSTR text = nullptr;
  const HRESULT hr = args->TryGetWebMessageAsString(&text);
  if (hr == E_INVALIDARG) {
    run_script("console.error(" + scripts::script_literal("a page message must be a string") + ")");
    return S_OK;
  }
  if (FAILED(hr)) {
    report(hresult_text("WebMessageReceived: TryGetWebMessageAsString", hr));
    return hr;
  }
  const std::string message = take(text);
  if (auto script = ipc::handle_posted_text(host_, labels_, message, sender)) run_script(*script);
  return S_OK;
}

void Binding::run_script(const std::string& script) {
  auto done = make_callback<ICoreWebView2ExecuteScriptCompletedHandler,
                            IID_ICoreWebView2ExecuteScriptCompletedHandler>(
      [](HRESULT error, LPCWSTR) -> HRESULT {
        if (FAILED(error)) report(hresult_text("ExecuteScript (completion)", error));
        return S_OK;
      });
  if (HRESULT hr = webview_->ExecuteScript(widen(script).c_str(), done.get()); FAILED(hr)) {
    report(hresult_text("ExecuteScript", hr));
  }
}

void Binding::close() {
  held_.clear();
  if (webview_) {
    for (auto& remove : unsubscribe_) remove();
  }
  unsubscribe_.clear();
  profile_.reset();
  webview_.reset();
  if (controller_) {
    if (HRESULT hr = controller_->Close(); FAILED(hr)) report(hresult_text("Controller Close", hr));
  }
  controller_.reset();
  environment_.reset();
}

}  // namespace

tl::expected<std::unique_ptr<WebViewBinding>, app::ShellError> WebViewBinding::start(
    const WebViewLoader& loader, HWND parent, app::ShellApp& app, app::WindowSpec spec,
    std::optional<std::wstring> user_data_folder, bool dark_theme) {
  auto binding = std::make_unique<Binding>(app, std::move(spec));
  if (auto built = binding->build(loader, parent, user_data_folder, dark_theme); !built) {
    return tl::unexpected(std::move(built.error()));
  }
  return binding;
}

void WebViewBinding::resize(RECT client) { static_cast<Binding*>(this)->resize_to(client); }
void WebViewBinding::parent_moved() { static_cast<Binding*>(this)->moved(); }
void WebViewBinding::theme_changed(bool dark) { static_cast<Binding*>(this)->set_theme(dark); }
WebViewBinding::~WebViewBinding() = default;

}  // namespace nuvra::win32
