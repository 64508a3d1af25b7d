/*
 * Turns page commands from two transports into calls to handle_page_message, and its answers back
 * into each transport's form. HTTP requests to the ipc scheme pass through read_ipc_head (method,
 * headers, kind of body), read_ipc_payload (the body) and answer_ipc_payload (handling and the
 * response); handle_ipc_request runs all three for a request already in hand. Posted JSON texts
 * pass through read_posted_text and answer_posted_message, and handle_posted_text makes the answer
 * a script that calls the page's callback. Whenever handle_page_message gives no answer during the
 * call, both paths give nothing. Asset requests are served from the asset table.
 */
#include "nuvra/ipc/transports.hpp"

#include <array>
#include <utility>

#include <tl/expected.hpp>

#include "nuvra/http/header_text.hpp"
#include "nuvra/http/media_type.hpp"
#include "nuvra/http/percent_decoding.hpp"
#include "nuvra/ipc/numeric_header.hpp"
#include "nuvra/ipc/page_json.hpp"
#include "nuvra/scripts/document_scripts.hpp"

namespace nuvra::ipc {
namespace {

constexpr std::string_view octet_stream = "application/octet-stream";
constexpr std::string_view json_type = "application/json";
// Answer texts longer than this many bytes that start with "[" or "{" reach the page through
// JSON.parse, not as an inline literal.
constexpr std::size_t json_parse_threshold = 10240;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

http::Response ipc_response(std::uint16_t status, http::Headers headers,
                            std::vector<std::uint8_t> body) {
  // Every ipc response lets scripts of any origin read it, including the Nuvra-Response header.
  headers.push_back({"Access-Control-Allow-Origin", "*"});
  headers.push_back({"Access-Control-Expose-Headers", "Nuvra-Response"});
  return {status, std::move(headers), std::move(body)};
}

http::Response plain_text(std::uint16_t status, std::string_view text) {
  return ipc_response(status, {{"Content-Type", "text/plain"}}, bytes_of(text));
}

using Checked = tl::expected<std::string, std::string>;

// A header that must be there and readable as text.
Checked text_header(const http::Headers& headers, std::string_view name, std::string missing,
                    std::string unreadable) {
  const std::optional<std::string_view> value = http::find_header(headers, name);
  if (!value) {
    return tl::unexpected(std::move(missing));
  }
  // A header that is present but not printable ASCII gets the unreadable text, not the missing
  // one.
  if (!http::is_printable_ascii(*value)) {
    return tl::unexpected(std::move(unreadable));
  }
  return std::string(*value);
}

tl::expected<std::uint32_t, std::string> id_header(const http::Headers& headers,
                                                   std::string_view name, std::string_view noun) {
  // For noun "callback" the errors read "missing Nuvra-Callback header", "Nuvra callback header
  // value must be a string" and "... must be a numeric string".
  const std::string prefix = "Nuvra " + std::string(noun) + " header value must be a ";
  Checked text = text_header(headers, name, "missing " + std::string(name) + " header",
                             prefix + "string");
  if (!text) {
    return tl::unexpected(std::move(text.error()));
  }
  const std::optional<std::uint32_t> id = parse_u32_header(*text);
  if (!id) {
    return tl::unexpected(prefix + "numeric string");
  }
  return *id;
}

std::string media_type_of(const http::Headers& headers) {
  const std::optional<std::string_view> value = http::find_header(headers, "Content-Type");
  // A missing or unreadable Content-Type counts as raw bytes.
  if (!value || !http::is_printable_ascii(*value)) {
    return std::string(octet_stream);
  }
  return std::string(*value);
}

// Steps 2 to 8 of a POST, and the kind of body step 9 reads: the message without its payload,
// or the text of the first check that fails.
tl::expected<IpcRequestHead, std::string> read_head(const std::optional<WebViewLabels>& webview,
                                                    const http::Request& request) {
  // The checks run in a fixed order, and the first to fail alone is reported.
  if (!webview) {
    return tl::unexpected(std::string("failed to acquire webview reference"));
  }
  IpcRequestHead head;
  PageMessage& message = head.message;
  message.webview = *webview;

  const auto address = url::ParsedUrl::parse(request.url);
  if (!address) {
    return tl::unexpected("the request's address is not a valid URL: " +
                          std::string(address.error().debug()));
  }
  std::string_view path = address->path();
  // One leading slash is dropped before decoding: "/plugin%3Afoo" becomes the command
  // "plugin:foo".
  if (path.starts_with('/')) {
    path.remove_prefix(1);
  }
  auto cmd = http::percent_decode_utf8(path);
  if (!cmd) {
    return tl::unexpected("the command name is not UTF-8: " + cmd.error().debug());
  }
  message.cmd = std::move(*cmd);

  // An unparseable type is reported before the key and origin are checked; an unsupported but
  // parseable one only after them.
  const auto content_type = http::parse_media_type(media_type_of(request.headers));
  if (!content_type) {
    return tl::unexpected(std::string("unknown content type"));
  }

  Checked key = text_header(request.headers, "Nuvra-Invoke-Key", "missing Nuvra-Invoke-Key header",
                            "Nuvra invoke key header value must be a string");
  if (!key) {
    return tl::unexpected(std::move(key.error()));
  }
  message.invoke_key = std::move(*key);

  Checked origin = text_header(request.headers, "Origin", "missing Origin header",
                               "Origin header value must be a string");
  if (!origin) {
    return tl::unexpected(std::move(origin.error()));
  }
  // "null" is an opaque origin's (a sandboxed page's): classed, not refused.
  auto origin_url = read_origin(*origin);
  if (!origin_url) {
    return tl::unexpected(std::string("Origin header is not a valid URL"));
  }
  message.origin = std::move(*origin_url);

  auto callback = id_header(request.headers, "Nuvra-Callback", "callback");
  if (!callback) {
    return tl::unexpected(std::move(callback.error()));
  }
  message.callback = *callback;
  auto error = id_header(request.headers, "Nuvra-Error", "error");
  if (!error) {
    return tl::unexpected(std::move(error.error()));
  }
  message.error = *error;

  // The type decides step 9 alone: a type of neither kind fails whatever the body holds.
  const std::string essence = content_type->essence();
  // Any type but these two fails here even when the body is empty.
  if (essence != octet_stream && essence != json_type) {
    return tl::unexpected("content type " + http::serialize_media_type(*content_type) +
                          " is not implemented");
  }
  head.json_body = essence == json_type;
  // Every request header goes along, and handle_page_message reads some of them, such as
  // Nuvra-Channel-Id.
  message.headers = request.headers;
  return head;
}

// The value of an answer as JSON text; raw bytes go as an array of their values. Texts meant
// for a script are kept to ASCII.
std::string json_text(const Payload& value, bool ascii) {
  if (const auto* json = std::get_if<nlohmann::json>(&value)) {
    // Compact output. With ascii set, every non-ASCII character is escaped. Invalid UTF-8 in
    // strings is replaced with U+FFFD, where the default would throw.
    return json->dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
  }
  // Bytes 1 and 255 become "[1,255]".
  return nlohmann::json(std::get<std::vector<std::uint8_t>>(value)).dump();
}

std::string single_quoted(std::string_view text) {
  // Escapes backslash, quote, LF and CR so the text is a valid single-quoted script literal; every
  // other byte passes through.
  std::string out = "'";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  out += '\'';
  return out;
}

std::string console_error(std::string_view text) {
  return "console.error(" + scripts::script_literal(text) + ")";
}

// The fields of a posted text, or the reading error.
tl::expected<PageMessage, std::string> read_posted(std::string_view text) {
  // Nesting past max_page_json_depth fails here with the bound's text.
  auto parsed = parse_page_json(text);
  if (!parsed) {
    return tl::unexpected(parsed.error());
  }
  nlohmann::json& json = *parsed;
  if (!json.is_object()) {
    return tl::unexpected(std::string("a page message must be a JSON object"));
  }
  PageMessage message;
  const auto cmd = json.find("cmd");
  if (cmd == json.end() || !cmd->is_string()) {
    return tl::unexpected(std::string("a page message needs \"cmd\" as a string"));
  }
  message.cmd = cmd->get<std::string>();
  for (const auto& [name, target] : {std::pair{"callback", &message.callback},
                                     std::pair{"error", &message.error}}) {
    const auto id = json.find(name);
    // Negative numbers and floats such as 3.0 are refused, as is 4294967296.
    if (id == json.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() > UINT32_MAX) {
      return tl::unexpected("a page message needs \"" + std::string(name) +
                            "\" as an unsigned 32-bit number");
    }
    *target = static_cast<std::uint32_t>(id->get<std::uint64_t>());
  }
  const auto key = json.find("__NUVRA_INVOKE_KEY__");
  if (key == json.end() || !key->is_string()) {
    return tl::unexpected(std::string("a page message needs \"__NUVRA_INVOKE_KEY__\" as a string"));
  }
  message.invoke_key = key->get<std::string>();
  const auto payload = json.find("payload");
  // A message without "payload" carries JSON null.
  message.payload = payload == json.end() ? nlohmann::json() : std::move(*payload);

  const auto options = json.find("options");
  // A null "options" counts as absent, and so does a null "headers" below.
  if (options != json.end() && !options->is_null()) {
    if (!options->is_object()) {
      return tl::unexpected(std::string("\"options\" of a page message must be an object"));
    }
    // Only checked for its type here.
    const auto blocked = options->find("customProtocolIpcBlocked");
    if (blocked != options->end() && !blocked->is_boolean()) {
      return tl::unexpected(std::string("\"customProtocolIpcBlocked\" must be true or false"));
    }
    const auto headers = options->find("headers");
    if (headers != options->end() && !headers->is_null()) {
      if (!headers->is_object()) {
        return tl::unexpected(std::string("\"options.headers\" must be an object"));
      }
      for (const auto& [name, value] : headers->items()) {
        if (!value.is_string()) {
          return tl::unexpected("the header " + name + " of \"options.headers\" must be a string");
        }
        message.headers.push_back({name, value.get<std::string>()});
      }
    }
  }
  return message;
}

// The first extension that ends the key decides, case-sensitively: "a.PNG" is served as
// octet-stream.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> asset_types{{
    {".html", "text/html"},        {".htm", "text/html"},
    {".js", "text/javascript"},    {".mjs", "text/javascript"},
    {".css", "text/css"},          {".json", "application/json"},
    {".svg", "image/svg+xml"},     {".png", "image/png"},
    {".jpg", "image/jpeg"},        {".ico", "image/x-icon"},
    {".wasm", "application/wasm"}, {".txt", "text/plain"},
}};

std::string_view asset_type(std::string_view key) {
  for (const auto& [extension, type] : asset_types) {
    if (key.ends_with(extension)) {
      return type;
    }
  }
  return octet_stream;
}

}  // namespace

std::variant<http::Response, IpcRequestHead> read_ipc_head(
    const std::optional<WebViewLabels>& webview, const http::Request& request) {
  // A preflight is answered with no checks at all: 200, any request header allowed, empty body.
  if (request.method == "OPTIONS") {
    return ipc_response(200, {{"Access-Control-Allow-Headers", "*"}}, {});
  }
  if (request.method != "POST") {
    return plain_text(405, "only POST and OPTIONS are allowed");
  }
  auto head = read_head(webview, request);
  if (!head) {
    // Every failed check becomes a 500 with its text as plain text.
    return plain_text(500, head.error());
  }
  return std::move(*head);
}

tl::expected<Payload, std::string> read_ipc_payload(bool json_body, std::vector<std::uint8_t> body) {
  if (!json_body) {
    // A raw-bytes body is passed on as it is, an empty one included.
    return body;
  }
  if (body.empty()) {
    // An empty JSON body is an empty object, not a parse error.
    return nlohmann::json::object();
  }
  return parse_page_json(body);
}

std::optional<http::Response> answer_ipc_body(const Host& host, IpcRequestHead head,
                                              std::vector<std::uint8_t> body) {
  return answer_ipc_payload(host, head, read_ipc_payload(head.json_body, std::move(body)));
}

std::optional<http::Response> answer_ipc_payload(const Host& host, IpcRequestHead& head,
                                                 tl::expected<Payload, std::string> payload) {
  if (!payload) {
    return plain_text(500, payload.error());
  }
  head.message.payload = std::move(*payload);
  std::optional<Answer> answer;
  // The answer is seen only if respond is called before handle_page_message returns. A dropped
  // message (a wrong invoke key) leaves it empty, and no response is given.
  handle_page_message(host, std::move(head.message),
                      [&answer](Answer given) { answer = std::move(given); });
  if (!answer) {
    return std::nullopt;
  }
  // The status is 200 for refusals too; Nuvra-Response says ok or error. Raw bytes go out
  // unchanged, JSON as UTF-8 text.
  const bool raw = std::holds_alternative<std::vector<std::uint8_t>>(answer->value);
  http::Headers headers{{"Nuvra-Response", answer->ok ? "ok" : "error"},
                        {"Content-Type", std::string(raw ? octet_stream : json_type)}};
  std::vector<std::uint8_t> answer_body =
      raw ? std::get<std::vector<std::uint8_t>>(std::move(answer->value))
          : bytes_of(json_text(answer->value, false));
  return ipc_response(200, std::move(headers), std::move(answer_body));
}

http::Response unreadable_ipc_request() {
  // A 500 with an empty body and the same cross-origin headers as every ipc response.
  return ipc_response(500, {{"Content-Type", "text/plain"}}, {});
}

std::optional<http::Response> handle_ipc_request(const Host& host,
                                                 const std::optional<WebViewLabels>& webview,
                                                 const http::Request& request) {
  auto head = read_ipc_head(webview, request);
  if (auto* response = std::get_if<http::Response>(&head)) {
    return std::move(*response);
  }
  // The body is copied, because the request is only borrowed.
  return answer_ipc_body(host, std::get<IpcRequestHead>(std::move(head)), request.body);
}

PostedMessage read_posted_text(const WebViewLabels& webview, std::string_view text,
                               std::string_view sender_url) {
  auto message = read_posted(text);
  if (!message) {
    // A reading error becomes a console.error script for the page, not a callback.
    return tl::unexpected(console_error(message.error()));
  }
  // The origin comes from the address the engine reports for the sender, never from the message's
  // text.
  auto origin = read_origin(sender_url);
  if (!origin) {
    return tl::unexpected(
        console_error("the address of the page that sent the message is not a valid URL"));
  }
  message->origin = std::move(*origin);
  message->webview = webview;
  return std::move(*message);
}

std::optional<PostedAnswer> answer_posted_message(const Host& host, PostedMessage& posted) {
  if (!posted) {
    // An unreadable message's answer is its console.error script; the error is moved out of
    // posted.
    return std::move(posted.error());
  }
  // The ids are copied first, because the message is moved into handle_page_message.
  const std::uint32_t callback = posted->callback;
  const std::uint32_t error = posted->error;
  std::optional<PostedAnswer> answer;
  handle_page_message(host, std::move(*posted), [&](Answer given) {
    // The error id is chosen on failure. ASCII-only JSON keeps the script text plain ASCII.
    answer = CallbackCall{given.ok ? callback : error, json_text(given.value, true)};
  });
  return answer;
}

std::optional<PostedAnswer> answer_posted_text(const Host& host, const WebViewLabels& webview,
                                               std::string_view text, std::string_view sender_url) {
  PostedMessage posted = read_posted_text(webview, text, sender_url);
  return answer_posted_message(host, posted);
}

namespace {

std::string script_of(CallbackCall call) {
  std::string value = std::move(call.value);
  // The size test comes first, so front() never reads an empty value. A 20000-byte array answer
  // becomes "JSON.parse('[...]')"; shorter values and long scalars are inlined.
  if (value.size() > json_parse_threshold && (value.front() == '[' || value.front() == '{')) {
    value = "JSON.parse(" + single_quoted(value) + ")";
  }
  // For example "window.__NUVRA_INTERNALS__.runCallback(7, {"a":1})".
  return "window.__NUVRA_INTERNALS__.runCallback(" + std::to_string(call.id) + ", " + value + ")";
}

}  // namespace

std::optional<std::string> handle_posted_text(const Host& host, const WebViewLabels& webview,
                                              std::string_view text, std::string_view sender_url) {
  auto posted = answer_posted_text(host, webview, text, sender_url);
  // Nothing when the message was dropped.
  if (!posted) {
    return std::nullopt;
  }
  if (auto* call = std::get_if<CallbackCall>(&*posted)) {
    return script_of(std::move(*call));
  }
  return std::get<std::string>(std::move(*posted));
}

std::string callback_script(const PageMessage& message, const Answer& answer) {
  // The same script for an answer given after the call has returned.
  return script_of({answer.ok ? message.callback : message.error, json_text(answer.value, true)});
}

http::Response handle_asset_request(const assets::AssetTable& assets, const http::Request& request) {
  std::string key;
  // An unparseable address leaves the key empty, so it falls to index.html.
  if (const auto address = url::ParsedUrl::parse(request.url)) {
    key = address->path();
  }
  if (key.starts_with('/')) {
    key.erase(0, 1);
  }
  if (key.empty()) {
    key = "index.html";
  }
  // For "about" this tries "about", "about.html", "about/index.html", then "index.html". Any
  // unknown path therefore gets the index page, typed text/html from the candidate found.
  for (const std::string& candidate :
       {key, key + ".html", key + "/index.html", std::string("index.html")}) {
    if (auto file = assets.get(candidate)) {
      return {200, {{"Content-Type", std::string(asset_type(candidate))}}, std::move(*file)};
    }
  }
  // Only reached when index.html is missing too; the text names the key asked for.
  return {500,
          {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
          bytes_of("asset not found: " + key)};
}

}  // namespace nuvra::ipc
