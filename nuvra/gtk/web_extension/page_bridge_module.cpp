// The page bridge's half in the web process: serves the custom schemes' http addresses inside the
// process, keeps mixed-content blocking for every other plain-http load, and gives each document a
// message channel whose sender is that document.
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bridge_protocol.hpp"  // beside this file
#include "nuvra/http/served_address.hpp"

namespace {

constexpr std::string_view http_prefix = "http://";

bool is_plain_http(std::string_view uri) {
  return uri.size() >= http_prefix.size() &&
         g_ascii_strncasecmp(uri.data(), http_prefix.data(), http_prefix.size()) == 0;
}

// A top-level document load is no mixed content whatever the page before it was; WebKit names
// the load's destination on the request once "http" counts as secure.
bool is_top_level_document(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* destination =
      headers != nullptr ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  return destination != nullptr && std::strcmp(destination, "document") == 0;
}

// Whether the document the main frame shows is secure, noted when its window object is made:
// the page's and the frame's addresses already name a load that has not replaced it yet.
constexpr char secure_document_key[] = "nuvra-secure-document";

void note_main_document(WebKitWebPage* page, WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  const bool secure = uri != nullptr && g_ascii_strncasecmp(uri, "https:", 6) == 0;
  g_object_set_data(G_OBJECT(page), secure_document_key, GINT_TO_POINTER(secure ? 1 : 0));
}

bool page_is_secure(WebKitWebPage* page) {
  return g_object_get_data(G_OBJECT(page), secure_document_key) != nullptr;
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*,
                         gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr) return FALSE;
  if (const auto served = nuvra::http::served_address(uri)) {
    webkit_uri_request_set_uri(request, nuvra::http::scheme_address(*served).c_str());
    return FALSE;
  }
  // With "http" registered as secure nothing else stops these: a secure page's plain-http
  // sub-resources and frames are cancelled as mixed-content blocking did.
  return is_plain_http(uri) && page_is_secure(page) && !is_top_level_document(request);
}

// One document's channel. The frame outlives its documents, so the function is checked against
// the frame's current document whenever it is called, and its answers whenever they come back.
struct Channel {
  GWeakRef page;
  GWeakRef frame;
};

void free_channel(gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  g_weak_ref_clear(&channel->page);
  g_weak_ref_clear(&channel->frame);
  delete channel;
}

// Whether `document` (a context of the page's world) is what the frame shows now.
bool shows(WebKitFrame* frame, JSCContext* document) {
  JSCContext* current = webkit_frame_get_js_context(frame);
  const bool same = current == document;
  if (current != nullptr) g_object_unref(current);
  return same;
}

// A world of the module's own: the page's scripts cannot reach its globals, so what it reads of
// the document is the engine's, whatever the page redefined on its window.
WebKitScriptWorld* reading_world() {
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

// The frame's document's origin as the engine serialises it: "null" when opaque (sandboxed,
// data:), the creator's for a document that inherits it (srcdoc, about:blank). Empty if unread.
std::string document_origin(WebKitFrame* frame) {
  std::string origin;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, reading_world());
  if (context == nullptr) return origin;
  JSCValue* value = jsc_context_get_value(context, "origin");
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    origin = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  jsc_context_clear_exception(context);
  g_object_unref(context);
  return origin;
}

// A message on its way: where its answer may run.
struct Pending {
  GWeakRef frame;
  JSCContext* document;
};

// window.__NUVRA_INTERNALS__.runCallback(id, value), as the answer's script would call it,
// without compiling a script for every answer.
void run_callback(JSCContext* context, guint32 id, const char* json) {
  JSCValue* internals = jsc_context_get_value(context, "__NUVRA_INTERNALS__");
  JSCValue* function = jsc_value_is_object(internals)
                           ? jsc_value_object_get_property(internals, "runCallback")
                           : nullptr;
  if (function != nullptr && jsc_value_is_function(function)) {
    JSCValue* value = jsc_value_new_from_json(context, json);
    if (value != nullptr) {
      JSCValue* ignored = jsc_value_function_call(function, G_TYPE_UINT, id, JSC_TYPE_VALUE,
                                                  value, G_TYPE_NONE);
      if (ignored != nullptr) g_object_unref(ignored);
      g_object_unref(value);
    }
  }
  if (function != nullptr) g_object_unref(function);
  g_object_unref(internals);
}

void run_reply(JSCContext* context, GVariant* parameters) {
  if (parameters == nullptr ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(nuvra::gtk::bridge::posted_text_reply_type))) {
    return;
  }
  gboolean call = FALSE;
  guint32 id = 0;
  const char* text = nullptr;
  g_variant_get(parameters, "(bu&s)", &call, &id, &text);
  if (call) {
    run_callback(context, id, text);
  } else if (text != nullptr && text[0] != '\0') {
    JSCValue* ignored = jsc_context_evaluate(context, text, -1);
    if (ignored != nullptr) g_object_unref(ignored);
  }
  jsc_context_clear_exception(context);
}

// The answer runs in the document that posted, while the frame still shows it; an answer for a
// document that has gone is dropped.
void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr);
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&pending->frame));
  if (reply != nullptr && frame != nullptr && shows(frame, pending->document)) {
    run_reply(pending->document, webkit_user_message_get_parameters(reply));
  }
  if (frame != nullptr) g_object_unref(frame);
  if (reply != nullptr) g_object_unref(reply);
  g_weak_ref_clear(&pending->frame);
  g_object_unref(pending->document);
  delete pending;
}

// Posts as the document the function was given to, and only while its frame shows it: a function
// kept by another document after the frame moved on posts nothing.
void post_text(const char* text, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  JSCContext* own = jsc_context_get_current();  // the function's own document, whoever calls it
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&channel->page));
  auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&channel->frame));
  if (page != nullptr && frame != nullptr && own != nullptr && shows(frame, own)) {
    const std::string origin = document_origin(frame);
    if (!origin.empty()) {
      GVariant* parameters = g_variant_new("(ss)", text != nullptr ? text : "", origin.c_str());
      WebKitUserMessage* message =
          webkit_user_message_new(nuvra::gtk::bridge::posted_text_message, parameters);
      auto* pending = new Pending{{}, JSC_CONTEXT(g_object_ref(own))};
      g_weak_ref_init(&pending->frame, frame);
      webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
    }
  }
  if (frame != nullptr) g_object_unref(frame);
  if (page != nullptr) g_object_unref(page);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (webkit_frame_is_main_frame(frame)) note_main_document(page, frame);
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* channel = new Channel;
  g_weak_ref_init(&channel->page, page);
  g_weak_ref_init(&channel->frame, frame);
  JSCValue* function = jsc_value_new_function(context, nuvra::gtk::bridge::channel_global,
                                              G_CALLBACK(post_text), channel, free_channel,
                                              G_TYPE_NONE, 1, G_TYPE_STRING);
  JSCValue* global = jsc_context_get_global_object(context);
  // Not writable, enumerable or configurable: a page cannot put its own channel in its place.
  jsc_value_object_define_property_data(global, nuvra::gtk::bridge::channel_global,
                                        JSCValuePropertyFlags{}, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(context);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
