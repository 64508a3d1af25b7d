/*
 * Builds each web view's share of the page bridge from the running application. The document
 * scripts come from script values filled with its invoke key, the two labels and the
 * freeze-prototype setting. The IPC host holds pointers into the application's context, lock and
 * command handler, so it must not outlive the application.
 */
#include "nuvra/app/page_bridge.hpp"

#include <utility>
#include <variant>

#include "nuvra/app/app_context.hpp"
#include "nuvra/app/shell_app.hpp"

namespace nuvra::app {

std::vector<scripts::InitScript> document_scripts_for(const ShellApp& app,
                                                      std::string_view window_label,
                                                      std::string_view webview_label) {
  scripts::ScriptValues values;
  values.invoke_key = app.invoke_key();
  values.window_label = window_label;
  values.webview_label = webview_label;
  values.freeze_prototype = app.context().settings.app.security.freeze_prototype;
  return scripts::document_scripts(values);
}

ipc::Host make_ipc_host(ShellApp& app) {
  ipc::Host host;
  host.authority = &app.context().authority;
  host.authority_lock = &app.authority_lock();
  const auto& frontend = app.context().settings.build.frontend;
  if (frontend) {
    // get_if gives a null pointer unless the frontend's address is held as a parsed URL.
    host.frontend = std::get_if<url::ParsedUrl>(&frontend->where);
  }
  host.invoke_key = app.invoke_key();
  const CommandHandler* handler = &app.command_handler();
  // The respond callback is ignored; the host gets only the handler's boolean for whether the
  // command was handled.
  host.command_handler = [handler](ipc::PageMessage&& message, const ipc::Respond&) {
    return handler->call(std::move(message));
  };
  return host;
}

}  // namespace nuvra::app
