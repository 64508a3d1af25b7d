#include "nuvra/gtk/page_bridge.hpp"

#include <deque>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/page_bridge.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/gtk/web_extension/bridge_protocol.hpp"
#include "nuvra/gtk/web_extensions_folder.hpp"
#include "nuvra/http/served_address.hpp"
#include "nuvra/ipc/page_message.hpp"
#include "nuvra/ipc/transports.hpp"
#include "nuvra/scripts/document_scripts.hpp"

namespace nuvra::gtk {

namespace {

// Each scheme is served at "http://" + name + ".localhost/" (and every address of
// http::served_address); the module rewrites those addresses to "name://localhost/".
constexpr const char* ipc_scheme = http::ipc_scheme.data();
constexpr const char* asset_scheme = http::asset_scheme.data();
constexpr char bridge_module_file[] = NUVRA_PAGE_BRIDGE_MODULE;

constexpr char view_key[] = "nuvra-page-bridge-view";

// An "ipc" body is read this much at a time, at idle priority: a large one holds up nothing
// else on the main loop, the page's other commands included.
constexpr gsize body_chunk = 256 * 1024;
// A body or a posted text this large is parsed, and its payload freed, on a worker thread:
// either takes seconds for a few hundred MB of JSON.
constexpr std::size_t threaded_size = 1024 * 1024;

}  // namespace

// One web view's part: its labels and the requests it leaves unanswered.
struct BridgedView {
  ipc::WebViewLabels labels;
  std::deque<WebKitURISchemeRequest*> unanswered;

  ~BridgedView() {
    for (WebKitURISchemeRequest* request : unanswered) release(request);
  }
  static void release(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "no answer");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
  }
  void hold(WebKitURISchemeRequest* request) {
    unanswered.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    if (unanswered.size() > ipc::max_unanswered_requests) {
      release(unanswered.front());
      unanswered.pop_front();
    }
  }
};

// The body of an "ipc" request whose headers passed, on its way in.
struct BodyRead {
  PageBridge* bridge;               // nothing once the bridge is gone
  WebKitURISchemeRequest* request;  // a reference of its own
  GInputStream* stream;
  GCancellable* cancellable;
  ipc::IpcRequestHead head;
  std::vector<std::uint8_t> body{};
  std::size_t filled = 0;
  tl::expected<ipc::Payload, std::string> payload{};

  ~BodyRead() {
    g_object_unref(cancellable);
    g_object_unref(stream);
    g_object_unref(request);
  }
};

// A text posted on the channel, read off the main thread when large.
struct PostedRead {
  PageBridge* bridge;          // nothing once the bridge is gone
  WebKitUserMessage* message;  // a reference of its own, for the reply
  GVariant* parameters;        // "(ss)": the text and the posting document's origin
  ipc::WebViewLabels labels;
  ipc::PostedMessage posted{};

  ~PostedRead() {
    g_variant_unref(parameters);
    g_object_unref(message);
  }
};

class PageBridge {
 public:
  explicit PageBridge(app::ShellApp& app) : app_(app), host_(app::make_ipc_host(app)) {}
  ~PageBridge() {
    for (BodyRead* read : reads_) {
      read->bridge = nullptr;
      g_cancellable_cancel(read->cancellable);
    }
    for (PostedRead* read : posts_) read->bridge = nullptr;
  }
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  const ipc::Host& host() const { return host_; }
  const app::ShellApp& app() const { return app_; }
  void started(BodyRead* read) { reads_.insert(read); }
  void ended(BodyRead* read) { reads_.erase(read); }
  void started(PostedRead* read) { posts_.insert(read); }
  void ended(PostedRead* read) { posts_.erase(read); }

 private:
  const app::ShellApp& app_;
  ipc::Host host_;
  std::unordered_set<BodyRead*> reads_;
  std::unordered_set<PostedRead*> posts_;
};

void PageBridgeDeleter::operator()(PageBridge* bridge) const { delete bridge; }

namespace {

BridgedView* bridged_view(WebKitWebView* view) {
  return view == nullptr ? nullptr
                         : static_cast<BridgedView*>(g_object_get_data(G_OBJECT(view), view_key));
}

http::Headers headers_of(SoupMessageHeaders* headers) {
  http::Headers out;
  if (headers == nullptr) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.push_back({name, value});
  return out;
}

// The record of a request as the page asked for it, at "http://NAME.localhost/...", without its
// body.
http::Request request_of(WebKitURISchemeRequest* request) {
  std::string address = webkit_uri_scheme_request_get_uri(request);
  const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
  if (const std::string local = scheme + "://localhost"; address.rfind(local, 0) == 0) {
    address = "http://" + scheme + ".localhost" + address.substr(local.size());
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  return {method != nullptr ? method : "GET", std::move(address),
          headers_of(webkit_uri_scheme_request_get_http_headers(request)), {}};
}

void finish(WebKitURISchemeRequest* request, const http::Response& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* answer =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(answer, response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& header : response.headers) {
    soup_message_headers_append(headers, header.name.c_str(), header.value.c_str());
    if (g_ascii_strcasecmp(header.name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer, header.value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer);
  g_object_unref(answer);
  g_object_unref(stream);
}

// The answer, or the request held unanswered (a wrong key) while its web view lasts.
void answer(WebKitURISchemeRequest* request, const std::optional<http::Response>& response) {
  if (response) {
    finish(request, *response);
  } else if (BridgedView* view = bridged_view(webkit_uri_scheme_request_get_web_view(request))) {
    view->hold(request);
  } else {
    BridgedView::release(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  }
}

void read_next_chunk(BodyRead* read);

// Work(data) on a worker thread, then Done(data), if given, back on the main loop.
template <typename T, void (*Work)(T*), void (*Done)(T*) = nullptr>
void run_in_thread(T* data) {
  GAsyncReadyCallback done = nullptr;
  if constexpr (Done != nullptr) {
    done = +[](GObject*, GAsyncResult*, gpointer ended) { Done(static_cast<T*>(ended)); };
  }
  GTask* task = g_task_new(nullptr, nullptr, done, data);
  g_task_set_task_data(task, data, nullptr);
  g_task_run_in_thread(task, +[](GTask* ran, gpointer, gpointer work, GCancellable*) {
    Work(static_cast<T*>(work));
    g_task_return_boolean(ran, TRUE);
  });
  g_object_unref(task);
}

void delete_payload(ipc::Payload* payload) { delete payload; }

// Frees a large payload on a worker thread.
void free_in_thread(ipc::Payload payload) {
  run_in_thread<ipc::Payload, delete_payload>(new ipc::Payload(std::move(payload)));
}

// Answers a body once read (or drops it when the bridge has gone); a large payload is freed off
// the main loop.
void answer_read(BodyRead* read) {
  if (read->bridge == nullptr) {
    BridgedView::release(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(read->request)));
  } else {
    read->bridge->ended(read);
    answer(read->request,
           ipc::answer_ipc_payload(read->bridge->host(), read->head, std::move(read->payload)));
  }
  if (read->filled >= threaded_size) {
    free_in_thread(std::move(read->head.message.payload));
  }
  delete read;
}

// Touches nothing shared: any thread.
void parse_body(BodyRead* read) {
  read->payload = ipc::read_ipc_payload(read->head.json_body, std::move(read->body));
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  g_clear_error(&error);
  if (read->bridge == nullptr) {
    BridgedView::release(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(read->request)));
    delete read;
    return;
  }
  if (got > 0) {
    read->filled += static_cast<std::size_t>(got);
    read_next_chunk(read);
    return;
  }
  // The end; a stream that fails ends the body where it failed, as a blocking read did.
  read->body.resize(read->filled);
  if (read->filled < threaded_size) {
    parse_body(read);
    answer_read(read);
    return;
  }
  run_in_thread<BodyRead, parse_body, answer_read>(read);
}

void read_next_chunk(BodyRead* read) {
  read->body.resize(read->filled + body_chunk);
  g_input_stream_read_async(read->stream, read->body.data() + read->filled, body_chunk,
                            G_PRIORITY_DEFAULT_IDLE, read->cancellable, on_body_chunk, read);
}

// What needs no body is answered at once, the body never read; otherwise the body is read
// without blocking the main loop, and only then answered.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& bridge = *static_cast<PageBridge*>(data);
  BridgedView* view = bridged_view(webkit_uri_scheme_request_get_web_view(request));
  std::optional<ipc::WebViewLabels> labels;
  if (view != nullptr) labels = view->labels;
  auto head = ipc::read_ipc_head(labels, request_of(request));
  if (const auto* response = std::get_if<http::Response>(&head)) {
    finish(request, *response);
    return;
  }
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) {
    answer(request, ipc::answer_ipc_body(bridge.host(), std::get<ipc::IpcRequestHead>(std::move(head)), {}));
    return;
  }
  auto* read = new BodyRead{&bridge, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), stream,
                            g_cancellable_new(), std::get<ipc::IpcRequestHead>(std::move(head))};
  bridge.started(read);
  read_next_chunk(read);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& bridge = *static_cast<const PageBridge*>(data);
  finish(request, ipc::handle_asset_request(*bridge.app().context().assets, request_of(request)));
}

void send_reply(WebKitUserMessage* message, const std::optional<ipc::PostedAnswer>& answer) {
  // The module calls runCallback itself: no script to compile for every answer.
  GVariant* reply = nullptr;
  if (const auto* call = answer ? std::get_if<ipc::CallbackCall>(&*answer) : nullptr) {
    reply = g_variant_new(bridge::posted_text_reply_type, TRUE, call->id, call->value.c_str());
  } else {
    const auto* script = answer ? std::get_if<std::string>(&*answer) : nullptr;
    reply = g_variant_new(bridge::posted_text_reply_type, FALSE, 0U, script ? script->c_str() : "");
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(bridge::posted_text_message, reply));
}

// Touches nothing shared: any thread.
void read_posted(PostedRead* read) {
  const char* text = nullptr;
  const char* sender = nullptr;
  g_variant_get(read->parameters, "(&s&s)", &text, &sender);
  read->posted = ipc::read_posted_text(read->labels, text, sender);
}

// Answers on the main thread (nothing once the bridge has gone); what a large message leaves is
// freed off it.
void answer_posted(PostedRead* read) {
  std::optional<ipc::PostedAnswer> answer;
  if (read->bridge != nullptr) {
    read->bridge->ended(read);
    answer = ipc::answer_posted_message(read->bridge->host(), read->posted);
  }
  send_reply(read->message, answer);
  if (read->posted && g_variant_get_size(read->parameters) >= threaded_size) {
    free_in_thread(std::move(read->posted->payload));
  }
  delete read;
}

gboolean on_user_message(WebKitWebView* web_view, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), bridge::posted_text_message) != 0) {
    return FALSE;
  }
  auto& bridge = *static_cast<PageBridge*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  BridgedView* view = bridged_view(web_view);
  if (view == nullptr || parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
    send_reply(message, std::nullopt);
    return TRUE;
  }
  auto* read = new PostedRead{&bridge, WEBKIT_USER_MESSAGE(g_object_ref(message)),
                              g_variant_ref(parameters), view->labels};
  if (g_variant_get_size(parameters) < threaded_size) {
    read_posted(read);
    answer_posted(read);
    return TRUE;
  }
  bridge.started(read);
  run_in_thread<PostedRead, read_posted, answer_posted>(read);
  return TRUE;
}

void add_script(WebKitUserContentManager* manager, const std::string& text) {
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

tl::expected<PageBridgePtr, app::ShellError> install_page_bridge(WebKitWebContext* context,
                                                                 app::ShellApp& app) {
  const std::string folder = web_extensions_folder();
  std::error_code error;
  if (folder.empty() ||
      !std::filesystem::is_regular_file(std::filesystem::path(folder) / bridge_module_file, error)) {
    return tl::unexpected(app::ShellError(
        app::ShellError::Kind::WebviewCreation,
        "the page bridge module is missing from " + (folder.empty() ? "the program's folder" : folder)));
  }
  PageBridgePtr bridge(new PageBridge(app));
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {ipc_scheme, asset_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  // An https page reaches http://ipc.localhost/ only when "http" counts as secure; the module
  // cancels every other plain-http load that mixed-content blocking would have stopped.
  webkit_security_manager_register_uri_scheme_as_secure(security, "http");

  webkit_web_context_register_uri_scheme(context, ipc_scheme, on_ipc_request, bridge.get(), nullptr);
  webkit_web_context_register_uri_scheme(context, asset_scheme, on_asset_request, bridge.get(),
                                         nullptr);
  return bridge;
}

void attach_page_bridge(PageBridge& bridge, WebKitWebView* view, const std::string& window_label,
                        const std::string& webview_label) {
  g_object_set_data_full(G_OBJECT(view), view_key,
                         new BridgedView{{window_label, webview_label}, {}},
                         +[](gpointer data) { delete static_cast<BridgedView*>(data); });
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &bridge);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  add_script(manager, scripts::message_port_script(std::string("window.") + bridge::channel_global));
  for (const auto& script : app::document_scripts_for(bridge.app(), window_label, webview_label)) {
    add_script(manager, script.text);
  }
}

}  // namespace nuvra::gtk
