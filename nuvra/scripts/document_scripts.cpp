/*
 * Builds the start-up scripts for one web view by filling the `__TEMPLATE_<name>__` placeholders
 * of the embedded script texts. Every value is first turned into a JSON string literal by
 * script_literal, then spliced in as script text by fill. document_scripts returns the scripts in
 * a fixed order: the first four run only in the main frame, and the two group scripts run in every
 * frame.
 */
#include "nuvra/scripts/document_scripts.hpp"

#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

#include "nuvra/scripts/embedded_scripts.hpp"

namespace nuvra::scripts {
namespace {

// A placeholder is template_open, a name, then the first template_close after the name.
constexpr std::string_view template_open = "__TEMPLATE_";
constexpr std::string_view template_close = "__";

using Fills = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Replaces every __TEMPLATE_<name>__ by its fill; the fills are script text already.
std::string fill(std::string_view script, Fills fills) {
  // Copies the text between placeholders and substitutes each placeholder in one left-to-right
  // scan. For example, "a__TEMPLATE_x__b" with {x, "1"} gives "a1b". An opening marker with no
  // closing marker ends the scan, and the rest is copied unchanged.
  std::string out;
  // The 64 is only a growth guess; appending still grows the string past it when the fills are
  // longer.
  out.reserve(script.size() + 64);
  std::size_t at = 0;
  while (true) {
    const std::size_t open = script.find(template_open, at);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t name_start = open + template_open.size();
    const std::size_t close = script.find(template_close, name_start);
    if (close == std::string_view::npos) {
      break;
    }
    const std::string_view name = script.substr(name_start, close - name_start);
    out.append(script.substr(at, open - at));
    bool found = false;
    for (const auto& [key, value] : fills) {
      if (key == name) {
        out.append(value);
        found = true;
        break;
      }
    }
    if (!found) {
      // A name with no fill is kept exactly as written.
      out.append(script.substr(open, close + template_close.size() - open));
    }
    // The scan resumes after the placeholder in the input, so inserted fill text is never scanned
    // for placeholders again.
    at = close + template_close.size();
  }
  out.append(script.substr(at));
  return out;
}

// The immediately called function gives the script its own scope, so its top-level declarations do
// not become page globals.
std::string wrapped(std::string_view script) {
  std::string out = "(function () { ";
  out.append(script);
  out.append(" })();");
  return out;
}

}  // namespace

// Chosen at compile time, so a build always reports the system it was built for.
OsValues this_system() {
#ifdef _WIN32
  return {"windows", "\\", ";"};
#else
  return {"linux", "/", ":"};
#endif
}

std::string script_literal(std::string_view text) {
  // ASCII only: no raw line or paragraph separators, no engine-dependent decoding.
  return nlohmann::json(std::string(text)).dump(-1, ' ', true,
                                                nlohmann::json::error_handler_t::replace);
}

std::string message_port_script(std::string_view post_function) {
  return fill(embedded::message_port_js, {{"post_function", post_function}});
}

std::vector<InitScript> document_scripts(const ScriptValues& values) {
  const std::string scheme = script_literal("http");
  const std::string invoke_key = script_literal(values.invoke_key);
  const std::string window_label = script_literal(values.window_label);
  const std::string webview_label = script_literal(values.webview_label);
  // An object literal with one member, not a string, so it is assembled around an escaped value.
  const std::string pattern = "{\"pattern\":" + script_literal("brownfield") + "}";
  const std::string isolation_origin = script_literal("");
  const std::string separator = script_literal(values.os.separator);
  const std::string delimiter = script_literal(values.os.delimiter);

  std::string init;
  // Prepended so the freeze runs before any of the other initialization parts.
  if (values.freeze_prototype) {
    init.append(embedded::freeze_js);
  }
  init.append(fill(embedded::pattern_js, {{"pattern", pattern}}));
  init.append(fill(embedded::message_js, {{"isolation_origin", isolation_origin}}));
  init.append(fill(embedded::command_js, {{"scheme", scheme}}));
  init.append(embedded::event_js);

  std::vector<InitScript> scripts;
  // The order of these pushes is the order the page runs them; the first four are marked main
  // frame only.
  scripts.push_back({std::string(embedded::presence_js), true});
  scripts.push_back({fill(embedded::bridge_js, {{"invoke_key", invoke_key}, {"scheme", scheme}}), true});
  scripts.push_back(
      {fill(embedded::metadata_js, {{"window_label", window_label}, {"webview_label", webview_label}}),
       true});
  scripts.push_back({std::move(init), true});
  // The group scripts get no main-frame flag, so they also run in subframes, each inside its own
  // function scope.
  scripts.push_back(
      {wrapped(fill(embedded::path_js, {{"separator", separator}, {"delimiter", delimiter}})), false});
  scripts.push_back({wrapped(embedded::window_js), false});
  return scripts;
}

}  // namespace nuvra::scripts
