#pragma once
// Page commands as the host receives them, and the one handler both transports end in.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra/acl/authority.hpp"
#include "nuvra/http/exchange.hpp"
#include "nuvra/url/parsed_url.hpp"

namespace nuvra::ipc {

// A command's arguments or an answer's value: JSON, or raw bytes.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// The labels the authority is asked with.
struct WebViewLabels {
  std::string window;
  std::string webview;
};

// Where a message comes from: a URL (an origin, or the address of the document), or nothing for
// an opaque origin (a sandboxed document, a data: frame), which is never local.
using Origin = std::optional<url::ParsedUrl>;

// An origin as the engine serialises it ("null" when opaque) or an address; nothing when the
// text is neither.
std::optional<Origin> read_origin(std::string_view text);

struct PageMessage {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Payload payload;
  http::Headers headers;  // transport 1: every request header; transport 2: options.headers
  std::string invoke_key;
  Origin origin;  // as the engine reports it, never as the message says
  WebViewLabels webview;
};

struct Answer {
  bool ok = false;
  Payload value;
};

// Called exactly once with the answer, or never (wrong invoke key).
using Respond = std::function<void(Answer)>;

// What handle_page_message needs of the running application; borrowed, built by the backend.
struct Host {
  const acl::CommandAuthority* authority = nullptr;
  std::mutex* authority_lock = nullptr;
  const url::ParsedUrl* frontend = nullptr;      // the configuration's frontend address, if any
  std::vector<std::string> custom_schemes;       // registered by the application (none here)
  std::string invoke_key;
  // Commands outside the "plugin:" groups from local pages; true when it handled the command.
  std::function<bool(PageMessage&&, const Respond&)> command_handler;
  // One line on standard error by default; tests catch it.
  std::function<void(std::string_view line)> diagnostic;
};

// The message is moved from only as far as the command handler takes it: what is left (a large
// payload, say) stays the caller's to free where it likes.
void handle_page_message(const Host& host, PageMessage&& message, const Respond& respond);

}  // namespace nuvra::ipc
