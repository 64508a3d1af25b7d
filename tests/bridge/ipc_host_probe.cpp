// The platform's page-command host behind a line protocol, for tests that drive a real engine
// from outside: one JSON object a line in, one a line out.
//
//   ipc-host-probe FRONTEND_URL [INVOKE_KEY]
//   {"op":"scripts","post_function":"...","window":"main","webview":"main"}
//       -> {"scripts":[message port, entries 2 onwards...]}
//   {"op":"request","webview_gone":false,"method":"POST","url":"...","headers":[[n,v]],"body":[bytes]}
//       -> {"response":{"status":200,"headers":[[n,v]],"body":[bytes]} or null,"diagnostics":[...]}
//       (a url on http://nuvra.localhost goes to the asset scheme, with the empty table)
//   {"op":"posted","text":"...","sender_url":"..."}
//       -> {"script":"..." or null,"diagnostics":[...]}
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra/acl/authority.hpp"
#include "nuvra/ipc/invoke_key.hpp"
#include "nuvra/ipc/transports.hpp"
#include "nuvra/scripts/document_scripts.hpp"

namespace {

using nlohmann::json;
using namespace nuvra;

// Writes the header list as [name, value] pairs, the shape that the request op reads back.
json headers_json(const http::Headers& headers) {
  json out = json::array();
  for (const http::Header& h : headers) {
    out.push_back({h.name, h.value});
  }
  return out;
}

// Inverse of headers_json; at and get throw json exceptions for a short pair or a non-string
// entry, and the main loop turns these into a failure reply.
http::Headers headers_of(const json& pairs) {
  http::Headers out;
  for (const json& pair : pairs) {
    out.push_back({pair.at(0).get<std::string>(), pair.at(1).get<std::string>()});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 marks usage and setup failures, before any line is read.
  if (argc < 2) {
    std::fputs("usage: ipc-host-probe FRONTEND_URL [INVOKE_KEY]\n", stderr);
    return 2;
  }
  const auto frontend = url::ParsedUrl::parse(argv[1]);
  if (!frontend) {
    std::fputs("the frontend address is not a URL\n", stderr);
    return 2;
  }
  std::string key;
  if (argc > 2) {
    key = argv[2];
  } else {
    // Without a key on the command line, one is drawn here, and only the scripts op passes it to a
    // page.
    auto drawn = ipc::generate_invoke_key();
    if (!drawn) {
      std::fputs("cannot draw an invoke key\n", stderr);
      return 2;
    }
    key = *drawn;
  }

  acl::CommandAuthority authority{{}, {}};
  std::mutex lock;
  std::vector<std::string> diagnostics;
  // The host holds pointers to authority, lock and frontend, which stay valid because they are
  // locals of main that outlive the loop.
  ipc::Host host;
  host.authority = &authority;
  host.authority_lock = &lock;
  host.frontend = &*frontend;
  host.invoke_key = key;
  // The handler declines every message by returning false.
  host.command_handler = [](ipc::PageMessage&&, const ipc::Respond&) { return false; };
  // Each diagnostic goes to stderr and into the list carried by the current reply.
  host.diagnostic = [&](std::string_view line) {
    diagnostics.emplace_back(line);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  const ipc::WebViewLabels labels{"main", "main"};

  std::string line;
  while (std::getline(std::cin, line)) {
    // Cleared for each line so each reply carries only the diagnostics that its own request
    // caused.
    diagnostics.clear();
    json out;
    try {
      const json in = json::parse(line);
      const std::string op = in.at("op").get<std::string>();
      if (op == "scripts") {
        scripts::ScriptValues values;
        const std::string window = in.value("window", "main");
        const std::string webview = in.value("webview", "main");
        values.invoke_key = key;
        values.window_label = window;
        values.webview_label = webview;
        // freeze_prototype is on when the request omits it.
        values.freeze_prototype = in.value("freeze_prototype", true);
        // The message port script comes first, followed by every document script in order.
        json list = json::array({scripts::message_port_script(in.at("post_function").get<std::string>())});
        for (const scripts::InitScript& script : scripts::document_scripts(values)) {
          list.push_back(script.text);
        }
        out["scripts"] = list;
      } else if (op == "request") {
        http::Request request;
        request.method = in.at("method").get<std::string>();
        request.url = in.at("url").get<std::string>();
        request.headers = headers_of(in.at("headers"));
        request.body = in.value("body", std::vector<std::uint8_t>{});
        // With webview_gone true, the IPC handler gets nullopt instead of the labels.
        const auto webview = in.value("webview_gone", false) ? std::nullopt : std::optional(labels);
        // Urls on the asset host go to the asset handler, with an empty table, instead of to the
        // IPC handler.
        const bool assets = request.url.starts_with("http://nuvra.localhost");
        std::optional<http::Response> response;
        if (assets) {
          response = ipc::handle_asset_request(assets::AssetTable{}, request);
        } else {
          response = ipc::handle_ipc_request(host, webview, request);
        }
        // No response becomes JSON null; otherwise status, headers and body bytes are sent back.
        out["response"] = response ? json{{"status", response->status},
                                          {"headers", headers_json(response->headers)},
                                          {"body", response->body}}
                                   : json(nullptr);
        out["diagnostics"] = diagnostics;
      } else if (op == "posted") {
        const auto script = ipc::handle_posted_text(host, labels, in.at("text").get<std::string>(),
                                                    in.at("sender_url").get<std::string>());
        out["script"] = script ? json(*script) : json(nullptr);
        out["diagnostics"] = diagnostics;
      } else {
        out["failure"] = "unknown op " + op;
      }
    } catch (const json::exception& e) {
      out["failure"] = e.what();
    }
    // error_handler_t::replace swaps invalid UTF-8 for the replacement character so dump does not
    // throw, and the flush lets a driver read each reply as soon as it is written.
    std::cout << out.dump(-1, ' ', true, json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
