#include "nuvra/ipc/page_message.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "nuvra/http/header_text.hpp"
#include "nuvra/ipc/numeric_header.hpp"

namespace nuvra::ipc {
namespace {

constexpr std::string_view channel_fetch_command = "plugin:__NUVRA_CHANNEL__|fetch";
constexpr std::string_view opaque_origin = "null";

bool is_http_or_https(const url::ParsedUrl& url) {
  return url.scheme() == "http" || url.scheme() == "https";
}

bool is_local(const Host& host, const Origin& sender) {
  if (!sender) {
    return false;
  }
  const url::ParsedUrl& origin = *sender;
  const std::optional<std::string_view> origin_host = origin.host_text();
  if (is_http_or_https(origin) && origin_host == "nuvra.localhost") {
    return true;
  }
  if (host.frontend != nullptr && origin.scheme() == host.frontend->scheme() &&
      origin_host == host.frontend->host_text() &&
      origin.port_or_default() == host.frontend->port_or_default()) {
    return true;
  }
  if (is_http_or_https(origin) && origin_host) {
    for (const std::string& scheme : host.custom_schemes) {
      if (*origin_host == scheme + ".localhost") {
        return true;
      }
    }
  }
  return false;
}

// Runs over the whole expected key whatever the received one holds, so the time taken does
// not tell how much of a guess was right.
bool same_key(std::string_view expected, std::string_view received) {
  unsigned difference = expected.size() == received.size() ? 0U : 1U;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char theirs =
        i < received.size() ? static_cast<unsigned char>(received[i]) : 0U;
    difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
  }
  return difference == 0;
}

// How much of a wrong key a diagnostic shows: any frame can send one, of any length.
constexpr std::size_t shown_key_bytes = 64;

// The start of a page's text on one line of plain ASCII: quoted, with every byte outside
// printable ASCII written as \xNN; "..." after the quote when it was cut.
std::string shown(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text.substr(0, shown_key_bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += hex[byte >> 4];
      out += hex[byte & 0xf];
    }
  }
  out += '"';
  if (text.size() > shown_key_bytes) {
    out += "...";
  }
  return out;
}

void report(const Host& host, const std::string& line) {
  if (host.diagnostic) {
    host.diagnostic(line);
    return;
  }
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

Answer failure(std::string text) {
  return Answer{false, nlohmann::json(std::move(text))};
}

Answer channel_fetch(const PageMessage& message) {
  const std::optional<std::string_view> id = http::find_header(message.headers, "Nuvra-Channel-Id");
  if (!id || !http::is_printable_ascii(*id) || !parse_u32_header(*id)) {
    return failure("missing channel id header");
  }
  // Channel data is queued only by commands that run; none does.
  return failure("data not found");
}

}  // namespace

std::optional<Origin> read_origin(std::string_view text) {
  if (text == opaque_origin) {
    return Origin();
  }
  auto url = url::ParsedUrl::parse(text);
  if (!url) {
    return std::nullopt;
  }
  return Origin(std::move(*url));
}

void handle_page_message(const Host& host, PageMessage&& message, const Respond& respond) {
  const acl::PageOrigin origin =
      is_local(host, message.origin)
          ? acl::PageOrigin::local()
          : acl::PageOrigin::remote(std::string(message.origin ? message.origin->href() : opaque_origin));

  if (!same_key(host.invoke_key, message.invoke_key)) {
    report(host, "a page message carried a wrong __NUVRA_INVOKE_KEY__: " + shown(message.invoke_key) +
                     " (" + std::to_string(message.invoke_key.size()) + " bytes); it is dropped");
    return;
  }

  bool has_app_manifest = false;
  std::optional<std::vector<acl::ResolvedCommand>> decision;
  {
    std::lock_guard<std::mutex> hold(*host.authority_lock);
    decision = host.authority->resolve_access(message.cmd, message.webview.window,
                                              message.webview.webview, origin);
    has_app_manifest = host.authority->has_app_manifest;
  }

  const std::string not_allowed = "Command " + message.cmd + " not allowed by ACL";
  if (message.cmd.starts_with("plugin:")) {
    if (message.cmd == channel_fetch_command) {
      respond(channel_fetch(message));
      return;
    }
    // No built-in group runs a command in this platform yet: a granted one is still unknown.
    respond(failure(decision ? "Command " + message.cmd + " not found" : not_allowed));
    return;
  }

  const bool tested = origin.kind == acl::PageOrigin::Kind::remote || has_app_manifest;
  if (tested && !decision) {
    respond(failure(not_allowed));
    return;
  }
  std::string not_found = "Command " + message.cmd + " not found";
  if (host.command_handler && host.command_handler(std::move(message), respond)) {
    return;
  }
  respond(failure(std::move(not_found)));
}

}  // namespace nuvra::ipc
