#include "nuvra/gtk/navigation_policy.hpp"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuvra/gtk/navigation_check.hpp"
#include "nuvra/gtk/cookie_restore.hpp"
#include "nuvra/url/parsed_url.hpp"

namespace nuvra::gtk {
namespace {

// What the web view's navigation callbacks need; freed with the web view.
struct WebViewState {
  std::optional<app::NavigationHandler> navigation_handler;
  CookieRestore cookies;
  // The top-level document's load under way: where it started, the hosts it went through and
  // the address of its last request.
  std::string main_start;
  std::vector<std::string> main_hosts;
  std::string main_last;
  // The address of the document the main frame shows, and of the one before it.
  std::string shown;
  std::string shown_before;
  // A page loaded again because it sent itself to an about: address as it loaded (which replaced
  // its history entry): the document it is loaded into goes to no about: address, nor do its
  // frames (the engine does not say which asks), or the page would do it again and again.
  enum class Reload { none, asked, committed } reload = Reload::none;
};

// The navigation handler's answer; a target that does not parse goes through without asking.
bool allowed(const WebViewState& state, const std::optional<url::ParsedUrl>& target) {
  return !target || !state.navigation_handler || state.navigation_handler->call(*target);
}

std::optional<url::ParsedUrl> parsed(const char* target) {
  if (target == nullptr) return std::nullopt;
  auto url = url::ParsedUrl::parse(target);
  if (!url) return std::nullopt;
  return std::move(*url);
}

std::string host_of(const url::ParsedUrl& target) { return std::string(target.hostname()); }

std::optional<std::string_view> fetch_destination(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (headers == nullptr) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, fetch_destination_header);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

void restore_cookies(WebViewState& state, const std::optional<url::ParsedUrl>& target) {
  auto hosts = state.main_hosts;
  if (target) hosts.push_back(host_of(*target));
  state.cookies.restore(state.main_start, std::move(hosts));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& state = *static_cast<WebViewState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // A link with a target of its own: nothing opens and nothing is asked.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const auto target = parsed(webkit_uri_request_get_uri(request));
      if (!target) return FALSE;
      if (state.reload != WebViewState::Reload::none && target->scheme() == "about") {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // A main-frame redirect hop is refused here, before its request is sent; so is every hop
      // after one that left the allowed origins.
      const bool redirect = webkit_navigation_action_is_redirect(action);
      const bool main_frame_hop = redirect && is_main_frame_destination(fetch_destination(request));
      const bool target_allowed = allowed(state, target);
      if (main_frame_hop &&
          (!target_allowed || !allowed(state, parsed(state.main_last.c_str())))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      if (main_frame_hop) {
        state.main_hosts.push_back(host_of(*target));
        state.main_last = webkit_uri_request_get_uri(request);
      }
      if (navigation_check_for(*target) == NavigationCheck::at_response && !target_allowed &&
          !redirect) {
        state.cookies.picture_then_use(webkit_uri_request_get_uri(request), decision);
        return TRUE;
      }
      return FALSE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      const auto target =
          parsed(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
      if (!allowed(state, target)) {
        restore_cookies(state, target);
        // Cancelled silently: the current page stays shown and running.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The main frame shows a document it may not show only where the engine gave no chance to refuse
// it: an "about:" document (the navigation stage cannot tell it from a frame's), or the empty
// document the engine commits for a redirect to a scheme it will not follow.
void bring_back(WebKitWebView* view, WebViewState& state) {
  const std::string& page = state.shown;
  WebKitBackForwardListItem* back =
      webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view));
  const char* back_address = back ? webkit_back_forward_list_item_get_uri(back) : nullptr;
  switch (page_restore_for(page, back_address ? std::optional<std::string_view>(back_address)
                                              : std::nullopt)) {
    case PageRestore::go_back:
      webkit_web_view_go_back(view);
      break;
    case PageRestore::load_again:
      state.reload = WebViewState::Reload::asked;
      webkit_web_view_load_uri(view, page.c_str());
      break;
    case PageRestore::nothing:
      break;
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& state = *static_cast<WebViewState*>(data);
  const char* address = webkit_web_view_get_uri(view);
  if (!allowed(state, parsed(address))) {
    bring_back(view, state);
    return;
  }
  // The page loaded again holds the window until another document replaces it.
  state.reload = state.reload == WebViewState::Reload::asked ? WebViewState::Reload::committed
                                                             : WebViewState::Reload::none;
  state.shown_before = std::exchange(state.shown, address ? address : "");
}

// A main-frame load that fails before its response (no server, a TLS failure, a cancelled login)
// never reaches the response stage: a refused target must not get the error page either, nor
// keep its cookies.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* target,
                        GError* error, gpointer data) {
  if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
    return FALSE;  // a refusal of ours: WebKit shows nothing for it
  }
  auto& state = *static_cast<WebViewState*>(data);
  const auto failed = parsed(target);
  if (allowed(state, failed)) return FALSE;
  restore_cookies(state, failed);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // What committed is the engine's empty document, not a page.
    state.shown = state.shown_before;
    bring_back(view, state);
  }
  return TRUE;
}

// A login challenge from the origin the top-level document is loading, when that is refused, is
// cancelled before a dialog shows: nothing a user types may reach a refused server.
gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
  const auto loading = parsed(static_cast<const WebViewState*>(data)->main_last.c_str());
  if (!loading || allowed(*static_cast<const WebViewState*>(data), loading)) return FALSE;
  WebKitSecurityOrigin* challenger = webkit_authentication_request_get_security_origin(request);
  gchar* text = challenger ? webkit_security_origin_to_string(challenger) : nullptr;
  const bool same = text != nullptr && loading->origin() == text;
  g_free(text);
  if (challenger) webkit_security_origin_unref(challenger);
  if (!same) return FALSE;
  webkit_authentication_request_cancel(request);
  return TRUE;
}

// Only the top-level document's own load has the web view's main resource.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*,
                              gpointer data) {
  if (webkit_web_view_get_main_resource(view) != resource) return;
  auto& state = *static_cast<WebViewState*>(data);
  const char* uri = webkit_web_resource_get_uri(resource);
  state.main_start = uri ? uri : "";
  state.main_last = state.main_start;
  state.main_hosts.clear();
  if (const auto target = parsed(uri)) state.main_hosts.push_back(host_of(*target));
}

}  // namespace

void filter_navigations(WebKitWebView* view, std::optional<app::NavigationHandler> handler) {
  WebKitCookieManager* jar =
      webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
  auto* state = new WebViewState{std::move(handler), CookieRestore(jar), {}, {}, {}, {}, {}, {}};
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), state,
      +[](gpointer data, GClosure*) { delete static_cast<WebViewState*>(data); },
      GConnectFlags{});
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), state);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), state);
}

}  // namespace nuvra::gtk

