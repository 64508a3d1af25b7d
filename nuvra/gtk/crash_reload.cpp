/*
 * Ties a CrashReload policy and the start address to a view. A termination asks the policy whether
 * to load the address again, and a finished load clears its flag.
 */
#include "nuvra/gtk/crash_reload.hpp"

#include <webkit2/webkit2.h>

#include <utility>

namespace nuvra::gtk {
namespace {

struct State {
  CrashReload policy;
  std::string start_address;
};

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose: its window closes
  auto& state = *static_cast<State*>(data);
  // A second crash before the reload has finished loading a page gets no reload.
  if (state.policy.on_terminated()) webkit_web_view_load_uri(view, state.start_address.c_str());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->policy.on_page_loaded();
}

}  // namespace

// The state is freed when the termination handler's connection goes. The load-changed handler uses
// the same pointer without a destroy notify.
void reload_after_crashes(WebKitWebView* view, std::string start_address) {
  auto* state = new State{CrashReload{}, std::move(start_address)};
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_terminated), state,
      +[](gpointer data, GClosure*) { delete static_cast<State*>(data); }, GConnectFlags{});
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
}

}  // namespace nuvra::gtk
