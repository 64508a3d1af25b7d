#pragma once
// The two transports of page commands and the "nuvra" scheme, as records in and records out.
// A backend calls these from its engine callbacks on the main thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "nuvra/assets/asset_table.hpp"
#include "nuvra/http/exchange.hpp"
#include "nuvra/ipc/page_message.hpp"

namespace nuvra::ipc {

// Transport 1: a request on the "ipc" scheme (http://ipc.localhost/...). `webview` is empty when
// the web view the request belongs to is gone. Nothing when the host leaves it unanswered
// (a wrong invoke key).
std::optional<http::Response> handle_ipc_request(const Host& host,
                                                 const std::optional<WebViewLabels>& webview,
                                                 const http::Request& request);

// A backend holds the requests left unanswered, so that the page's promise stays pending; past
// this many per web view it fails the oldest, which the page's bridge answers by sending the
// command again on the channel, where it again gets no answer.
constexpr std::size_t max_unanswered_requests = 256;

// The same in two steps, for a backend that reads the body only when an answer needs it:
// first what needs no body (method, web view, command name, headers; request.body unused),
// which answers at once or gives the message without its payload; then the body.
struct IpcRequestHead {
  PageMessage message;     // every field but the payload
  bool json_body = false;  // the body is read as JSON, else kept as raw bytes
};
std::variant<http::Response, IpcRequestHead> read_ipc_head(
    const std::optional<WebViewLabels>& webview, const http::Request& request);
std::optional<http::Response> answer_ipc_body(const Host& host, IpcRequestHead head,
                                              std::vector<std::uint8_t> body);

// The second step in two, for a backend that reads a large body off the main thread: the
// payload or the reading error (touches nothing shared: any thread), then the answer (the main
// thread). What the command handler leaves of the message stays in `head`.
tl::expected<Payload, std::string> read_ipc_payload(bool json_body, std::vector<std::uint8_t> body);
std::optional<http::Response> answer_ipc_payload(const Host& host, IpcRequestHead& head,
                                                 tl::expected<Payload, std::string> payload);

// The "ipc" answer to a request that its backend could not read from the engine: 500, with the
// headers every "ipc" answer carries.
http::Response unreadable_ipc_request();

// Transport 2: a text posted on the message channel by a document whose origin the engine gives
// as `sender_url` ("null" when opaque; or the address of the document that posted it). The
// script to run in that web view's page, or nothing.
std::optional<std::string> handle_posted_text(const Host& host, const WebViewLabels& webview,
                                              std::string_view text, std::string_view sender_url);

// The same answer before it is written as a script, for a backend that can call the page's
// runCallback itself: the callback's id and its value as JSON text, or a script of its own
// (a console error).
struct CallbackCall {
  std::uint32_t id = 0;
  std::string value;
  bool operator==(const CallbackCall&) const = default;
};
using PostedAnswer = std::variant<CallbackCall, std::string>;
std::optional<PostedAnswer> answer_posted_text(const Host& host, const WebViewLabels& webview,
                                               std::string_view text, std::string_view sender_url);

// The same in two steps, for a backend that reads a large text off the main thread: the message,
// or the answer to a text that is no readable message (touches nothing shared: any thread); then
// the answer (the main thread). What the command handler leaves of the message stays in `posted`.
using PostedMessage = tl::expected<PageMessage, PostedAnswer>;
PostedMessage read_posted_text(const WebViewLabels& webview, std::string_view text,
                               std::string_view sender_url);
std::optional<PostedAnswer> answer_posted_message(const Host& host, PostedMessage& posted);

// The answer of transport 2 as a script: a runCallback call.
std::string callback_script(const PageMessage& message, const Answer& answer);

// A request on the "nuvra" scheme (http://nuvra.localhost/...), answered from the asset table.
http::Response handle_asset_request(const assets::AssetTable& assets, const http::Request& request);

}  // namespace nuvra::ipc
