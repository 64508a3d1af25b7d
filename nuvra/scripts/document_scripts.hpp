#pragma once
// The scripts every document of a web view receives before its own, filled for one web view.
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::scripts {

struct InitScript {
  std::string text;
  bool main_frame_only = false;
};

// What describes the running operating system to the page (the path group's values).
struct OsValues {
  std::string_view name;       // "linux", "windows"
  std::string_view separator;  // "/", "\\"
  std::string_view delimiter;  // ":", ";"
};
// The values of the system this program was built for.
OsValues this_system();

struct ScriptValues {
  std::string_view invoke_key;
  std::string_view window_label;
  std::string_view webview_label;
  bool freeze_prototype = false;
  OsValues os = this_system();
};

// Every value put into a script goes through here: a JSON string literal.
std::string script_literal(std::string_view text);

// Entry 1, the message port: window.ipc.postMessage(text) calls `post_function`, a script
// expression naming the engine's channel (for example "window.chrome.webview.postMessage").
std::string message_port_script(std::string_view post_function);

// Entries 2 to 8 in their order: presence marker, bridge, metadata, initialization script,
// then the group scripts (path, window).
std::vector<InitScript> document_scripts(const ScriptValues& values);

}  // namespace nuvra::scripts
