// The host side of page commands as the page meets it: requests on the "ipc" scheme and texts on
// the message channel, in, and their answers, out.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "nuvra/http/header_text.hpp"
#include "nuvra/ipc/page_json.hpp"
#include "nuvra/ipc/page_message.hpp"
#include "nuvra/ipc/transports.hpp"

namespace {

using nuvra::http::Header;
using nuvra::http::Headers;
using nuvra::http::Request;
using nuvra::http::Response;
using namespace nuvra::ipc;

// The invoke key given to every fixture's host; each request from make_request and each text from
// posted carries it, so only rows that change or drop it fail the key check.
constexpr std::string_view key = "r5#l2)Ja=NhN!ez$hE0x";
// The origin requests carry by default and the sender of posted texts; it names the same site as
// the fixture's frontend URL, which is why app commands from it reach the handler.
constexpr std::string_view production = "https://korvane.halvex.com";

// Each test builds its own fixture. The Host holds raw pointers into the fixture's authority, lock
// and frontend, so the fixture must outlive every call made through host. The std::mutex member
// also makes the fixture non-copyable.
struct HostFixture {
  // Built from two empty initializers. The tables below show that under this authority plugin
  // commands are refused even from the production origin, while app commands from local origins
  // reach the handler.
  nuvra::acl::CommandAuthority authority{{}, {}};
  std::mutex lock;
  nuvra::url::ParsedUrl frontend = *nuvra::url::ParsedUrl::parse("https://korvane.halvex.com/");
  std::vector<std::string> lines;
  Host host;

  HostFixture() {
    host.authority = &authority;
    host.authority_lock = &lock;
    host.frontend = &frontend;
    host.invoke_key = std::string(key);
    // Returning false means the handler did not take the message. The host then answers with an
    // error "Command ... not found", which is what every app-command row expects.
    host.command_handler = [](PageMessage&&, const Respond&) { return false; };
    // Collects diagnostic lines. Most tests require this to stay empty; only a wrong invoke key is
    // expected to add exactly one line.
    host.diagnostic = [this](std::string_view line) { lines.emplace_back(line); };
  }
};

const WebViewLabels main_labels{"main", "main"};

// Bytes are copied one by one into chars, so a body holding NUL or non-ASCII bytes survives intact
// for comparison.
std::string text_of(const std::vector<std::uint8_t>& body) { return {body.begin(), body.end()}; }

// Gives "<absent>" for a missing header, so expectations can compare plain strings and a table row
// can expect the absence.
std::string header(const Response& response, std::string_view name) {
  const auto value = nuvra::http::find_header(response.headers, name);
  return value ? std::string(*value) : std::string("<absent>");
}

// A header change on top of a well-formed request: a value sets it, nothing removes it.
struct Change {
  std::string name;
  std::optional<std::string> value;
};

// Defaults describe a well-formed POST to the app command "hello" from the production origin. Each
// row overrides only what it tests. Status 200 with a response of "error" is the command answer,
// because the fixture's handler never takes a command.
struct RequestCase {
  std::string name{};
  std::string method = "POST";
  std::string path = "/hello";
  std::vector<Change> changes{};
  std::string body{};
  bool webview_gone = false;
  // Expected: status, "Nuvra-Response" ("<absent>" for the scheme's own failures), body text.
  std::uint16_t status = 200;
  // The value the response header is expected to carry; "<absent>" marks a failure of the scheme
  // itself, checked before any command runs.
  std::string response = "error";
  std::string text{};
};

// The base headers carry callback id 11 and error id 22. PayloadReachesTheHandlerAsSent checks
// that these ids reach the handler.
Request make_request(const RequestCase& c) {
  Request request;
  request.method = c.method;
  request.url = "http://ipc.localhost" + c.path;
  request.headers = {{"Content-Type", "application/json"},
                     {"Origin", std::string(production)},
                     {"Nuvra-Callback", "11"},
                     {"Nuvra-Error", "22"},
                     {"Nuvra-Invoke-Key", std::string(key)}};
  for (const Change& change : c.changes) {
    // Erasing before pushing lets a change replace a base header instead of duplicating it. The
    // match is exact, so a name differing only in case (the "+7" channel-id row) is added
    // alongside the base headers, not swapped for one.
    std::erase_if(request.headers, [&](const Header& h) { return h.name == change.name; });
    if (change.value) {
      request.headers.push_back({change.name, *change.value});
    }
  }
  // An empty body stays empty; EmptyJsonBody shows this is read as a JSON body, not rejected.
  request.body.assign(c.body.begin(), c.body.end());
  return request;
}

// The expected body is a JSON string literal, not bare text. For example, refused("hello") gives
// "Command hello not allowed by ACL" in double quotes.
std::string refused(std::string_view cmd) {
  return nlohmann::json("Command " + std::string(cmd) + " not allowed by ACL").dump();
}
std::string not_found(std::string_view cmd) {
  return nlohmann::json("Command " + std::string(cmd) + " not found").dump();
}
// Wraps a channel error message as a JSON string, the form these command answers take in the body.
std::string json_text(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Used as a Change value, it removes the header from the base request.
const std::optional<std::string> absent;
const Change foreign{"Origin", "https://foreign.example"};
// The percent-encoded path of the channel fetch command: %3A decodes to ':' and %7C to '|'.
const std::string channel_path = "/plugin%3A__NUVRA_CHANNEL__%7Cfetch";

class IpcRequest : public testing::TestWithParam<RequestCase> {};

// Every row runs twice: once in one call, and once split into reading the head and then answering
// the body. Both runs must give the same answer.
TEST_P(IpcRequest, IsAnsweredAsThePageExpects) {
  const RequestCase& c = GetParam();
  HostFixture fixture;
  // A row with webview_gone passes no labels, as if the web view were already gone when the
  // request arrived.
  const std::optional<WebViewLabels> webview =
      c.webview_gone ? std::nullopt : std::optional(main_labels);
  // Every row here expects some response. Only a wrong invoke key, tested separately, yields
  // nullopt.
  const std::optional<Response> response = handle_ipc_request(fixture.host, webview, make_request(c));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, c.status);
  EXPECT_EQ(header(*response, "Nuvra-Response"), c.response);
  EXPECT_EQ(text_of(response->body), c.text);
  // The CORS headers come on every answer, including the scheme's own failures, so the page can
  // read the failure text.
  EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Nuvra-Response");
  std::vector<std::string> names;
  for (const Header& h : response->headers) {
    names.push_back(h.name);
  }
  // A command answer has exactly these four headers in this order. Comparing the name vector pins
  // both the set and the order.
  if (c.response != "<absent>") {
    EXPECT_EQ(header(*response, "Content-Type"), "application/json");
    EXPECT_EQ(names, (std::vector<std::string>{"Nuvra-Response", "Content-Type", "Access-Control-Allow-Origin",
                                               "Access-Control-Expose-Headers"}));
  } else if (c.status != 200) {
    EXPECT_EQ(header(*response, "Content-Type"), "text/plain");
  }
  EXPECT_TRUE(fixture.lines.empty());

  // The same in two steps: every answer of the table but a command's comes before the body.
  Request head_only = make_request(c);
  // The head is read without a body, proving that every scheme-level decision is made before any
  // body bytes are needed.
  head_only.body.clear();
  auto head = read_ipc_head(webview, head_only);
  // For the scheme's own failures, the head step alone must already produce the full answer: same
  // status, headers and body as the one-call path.
  if (c.response == "<absent>") {
    const auto* early = std::get_if<Response>(&head);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, response->status);
    EXPECT_EQ(early->headers, response->headers);
    EXPECT_EQ(early->body, response->body);
    return;
  }
  ASSERT_TRUE(std::holds_alternative<IpcRequestHead>(head));
  // The body comes from a fresh request, because head_only's body was cleared above.
  const std::optional<Response> later =
      answer_ipc_body(fixture.host, std::get<IpcRequestHead>(std::move(head)), make_request(c).body);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->body, response->body);
  EXPECT_EQ(later->headers, response->headers);
}

std::vector<RequestCase> request_cases() {
  // Short for "<absent>", marking rows the scheme answers itself.
  const std::string s = "<absent>";
  // The CheckedBefore rows pin the order of checks: content type, then invoke key, then origin,
  // then callback, then error id, and the body only after the ids. Ids must be decimal digits from
  // 0 to 4294967295; the channel id also takes a leading "+". An Origin of exactly "null" is
  // opaque and never local, while "Null" is not a URL. An origin on port 443 matches the
  // production origin, but other ports, plain http and lookalike hosts do not.
  return {
      // The answers a page receives.
      {.name = "WindowTitleFromProduction", .path = "/plugin%3Awindow%7Ctitle",
       .text = refused("plugin:window|title")},
      {.name = "TrayNewThoughNoTrayGroup", .path = "/plugin%3Atray%7Cnew", .text = refused("plugin:tray|new")},
      {.name = "UnknownGroupFromForeignFrame", .path = "/plugin%3Anope%7Cx%7Cy", .changes = {foreign},
       .text = refused("plugin:nope|x|y")},
      {.name = "PluginPrefixAlone", .path = "/plugin%3A", .text = refused("plugin:")},
      {.name = "UnencodedPluginCommand", .path = "/plugin:window|title", .text = refused("plugin:window|title")},
      {.name = "ChannelFetchWithoutId", .path = channel_path, .text = json_text("missing channel id header")},
      {.name = "ChannelFetchWithId", .path = channel_path, .changes = {{"Nuvra-Channel-Id", "7"}},
       .text = json_text("data not found")},
      {.name = "ChannelFetchWithPlusId", .path = channel_path, .changes = {{"nuvra-channel-id", "+7"}},
       .text = json_text("data not found")},
      {.name = "ChannelFetchFromForeignFrame", .path = channel_path, .changes = {foreign, {"Nuvra-Channel-Id", "0"}},
       .text = json_text("data not found")},
      {.name = "ChannelFetchNegativeId", .path = channel_path, .changes = {{"Nuvra-Channel-Id", "-1"}},
       .text = json_text("missing channel id header")},
      {.name = "ChannelFetchIdWithLetter", .path = channel_path, .changes = {{"Nuvra-Channel-Id", "1a"}},
       .text = json_text("missing channel id header")},
      {.name = "ChannelFetchIdTooLarge", .path = channel_path, .changes = {{"Nuvra-Channel-Id", "4294967296"}},
       .text = json_text("missing channel id header")},
      {.name = "ChannelFetchIdNotPrintable", .path = channel_path, .changes = {{"Nuvra-Channel-Id", "7\x01"}},
       .text = json_text("missing channel id header")},
      {.name = "AppCommandFromProduction", .path = "/hello", .text = not_found("hello")},
      {.name = "AppCommandEncodedName", .path = "/say%20hi%2F%C3%A9", .text = not_found("say hi/\xc3\xa9")},
      {.name = "AppCommandFromProductionOnDefaultPort", .changes = {{"Origin", "https://korvane.halvex.com:443"}},
       .text = not_found("hello")},
      {.name = "AppCommandFromEmbeddedFiles", .changes = {{"Origin", "http://nuvra.localhost"}},
       .text = not_found("hello")},
      {.name = "AppCommandFromForeignFrame", .changes = {foreign}, .text = refused("hello")},
      {.name = "AppCommandFromProductionHostOverHttp", .changes = {{"Origin", "http://korvane.halvex.com"}},
       .text = refused("hello")},
      {.name = "AppCommandFromProductionHostOtherPort", .changes = {{"Origin", "https://korvane.halvex.com:8443"}},
       .text = refused("hello")},
      {.name = "AppCommandFromLookalikeHost", .changes = {{"Origin", "https://korvane.halvex.com.evil.example"}},
       .text = refused("hello")},
      {.name = "AppCommandFromUnregisteredScheme", .changes = {{"Origin", "http://asset.localhost"}},
       .text = refused("hello")},
      // Method.
      {.name = "Get", .method = "GET", .status = 405, .response = s, .text = "only POST and OPTIONS are allowed"},
      {.name = "Put", .method = "PUT", .status = 405, .response = s, .text = "only POST and OPTIONS are allowed"},
      {.name = "LowercasePost", .method = "post", .status = 405, .response = s,
       .text = "only POST and OPTIONS are allowed"},
      {.name = "Options", .method = "OPTIONS", .status = 200, .response = s, .text = ""},
      // The web view.
      {.name = "WebViewGone", .webview_gone = true, .status = 500, .response = s,
       .text = "failed to acquire webview reference"},
      // Content type.
      {.name = "NoContentTypeIsRawBytes", .changes = {{"Content-Type", absent}}, .body = "\x01\x02",
       .text = not_found("hello")},
      {.name = "UnprintableContentTypeIsRawBytes", .changes = {{"Content-Type", "application/json\x7f"}},
       .body = "not json", .text = not_found("hello")},
      {.name = "OctetStream", .changes = {{"Content-Type", "application/octet-stream"}}, .body = "[1,2]",
       .text = not_found("hello")},
      {.name = "JsonWithParameters", .changes = {{"Content-Type", "Application/JSON; charset=utf-8"}},
       .body = "{}", .text = not_found("hello")},
      {.name = "ContentTypeNotAMediaType", .changes = {{"Content-Type", "json"}}, .status = 500, .response = s,
       .text = "unknown content type"},
      {.name = "ContentTypeNotImplemented", .changes = {{"Content-Type", "text/csv"}}, .status = 500,
       .response = s, .text = "content type text/csv is not implemented"},
      {.name = "ContentTypeCheckedBeforeKey",
       .changes = {{"Content-Type", "/"}, {"Nuvra-Invoke-Key", absent}}, .status = 500, .response = s,
       .text = "unknown content type"},
      // Invoke key.
      {.name = "NoInvokeKey", .changes = {{"Nuvra-Invoke-Key", absent}}, .status = 500, .response = s,
       .text = "missing Nuvra-Invoke-Key header"},
      {.name = "UnprintableInvokeKey", .changes = {{"Nuvra-Invoke-Key", "\xc3\xa9"}}, .status = 500,
       .response = s, .text = "Nuvra invoke key header value must be a string"},
      {.name = "KeyCheckedBeforeOrigin", .changes = {{"Nuvra-Invoke-Key", absent}, {"Origin", absent}},
       .status = 500, .response = s, .text = "missing Nuvra-Invoke-Key header"},
      // Origin.
      {.name = "NoOrigin", .changes = {{"Origin", absent}}, .status = 500, .response = s,
       .text = "missing Origin header"},
      {.name = "UnprintableOrigin", .changes = {{"Origin", "https://a\x0b"}}, .status = 500, .response = s,
       .text = "Origin header value must be a string"},
      // An opaque origin (a sandboxed page, even the production site's) is never local.
      {.name = "OpaqueOrigin", .changes = {{"Origin", "null"}}, .text = refused("hello")},
      {.name = "OpaqueOriginChannelFetch", .path = channel_path, .changes = {{"Origin", "null"}, {"Nuvra-Channel-Id", "7"}},
       .text = json_text("data not found")},
      {.name = "OriginNotAUrl", .changes = {{"Origin", "korvane.halvex.com"}}, .status = 500, .response = s,
       .text = "Origin header is not a valid URL"},
      {.name = "OriginNullInOtherCase", .changes = {{"Origin", "Null"}}, .status = 500, .response = s,
       .text = "Origin header is not a valid URL"},
      {.name = "OriginEmpty", .changes = {{"Origin", ""}}, .status = 500, .response = s,
       .text = "Origin header is not a valid URL"},
      {.name = "OriginCheckedBeforeCallback", .changes = {{"Origin", absent}, {"Nuvra-Callback", absent}},
       .status = 500, .response = s, .text = "missing Origin header"},
      // Callback and error ids.
      {.name = "NoCallback", .changes = {{"Nuvra-Callback", absent}}, .status = 500, .response = s,
       .text = "missing Nuvra-Callback header"},
      {.name = "UnprintableCallback", .changes = {{"Nuvra-Callback", "1\n"}}, .status = 500, .response = s,
       .text = "Nuvra callback header value must be a string"},
      {.name = "CallbackWithLetter", .changes = {{"Nuvra-Callback", "12a"}}, .status = 500, .response = s,
       .text = "Nuvra callback header value must be a numeric string"},
      {.name = "CallbackNegative", .changes = {{"Nuvra-Callback", "-1"}}, .status = 500, .response = s,
       .text = "Nuvra callback header value must be a numeric string"},
      {.name = "CallbackEmpty", .changes = {{"Nuvra-Callback", ""}}, .status = 500, .response = s,
       .text = "Nuvra callback header value must be a numeric string"},
      {.name = "CallbackTooLarge", .changes = {{"Nuvra-Callback", "4294967296"}}, .status = 500,
       .response = s, .text = "Nuvra callback header value must be a numeric string"},
      {.name = "CallbackLargest", .changes = {{"Nuvra-Callback", "4294967295"}}, .text = not_found("hello")},
      {.name = "CallbackCheckedBeforeError", .changes = {{"Nuvra-Callback", absent}, {"Nuvra-Error", absent}},
       .status = 500, .response = s, .text = "missing Nuvra-Callback header"},
      {.name = "NoError", .changes = {{"Nuvra-Error", absent}}, .status = 500, .response = s,
       .text = "missing Nuvra-Error header"},
      {.name = "UnprintableError", .changes = {{"Nuvra-Error", "\xff"}}, .status = 500, .response = s,
       .text = "Nuvra error header value must be a string"},
      {.name = "ErrorWithLetter", .changes = {{"Nuvra-Error", "x"}}, .status = 500, .response = s,
       .text = "Nuvra error header value must be a numeric string"},
      // Body.
      {.name = "EmptyJsonBody", .path = "/plugin%3Awindow%7Ctitle", .body = "",
       .text = refused("plugin:window|title")},
      {.name = "BadJsonCheckedAfterIds", .changes = {{"Nuvra-Error", absent}}, .body = "{", .status = 500,
       .response = s, .text = "missing Nuvra-Error header"},
  };
}

// The row name becomes the test name, so names must be unique and valid test identifiers.
INSTANTIATE_TEST_SUITE_P(Host, IpcRequest, testing::ValuesIn(request_cases()),
                         [](const auto& row) { return row.param.name; });

TEST(IpcRequestBody, BadJsonIsAnsweredWithTheParsersText) {
  HostFixture fixture;
  // A JSON body cut off after a key fails to parse, and the parser's own message is sent back as
  // plain text.
  const std::optional<Response> response =
      handle_ipc_request(fixture.host, main_labels, make_request({.body = "{\"a\":"}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(header(*response, "Content-Type"), "text/plain");
  EXPECT_NE(text_of(response->body).find("parse error"), std::string::npos) << text_of(response->body);
}

TEST(IpcRequestBody, ANumberBeyondADoubleIsABadBody) {
  HostFixture fixture;
  const std::optional<Response> response =
      handle_ipc_request(fixture.host, main_labels, make_request({.body = "[1e400]"}));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  EXPECT_NE(text_of(response->body).find("number overflow"), std::string::npos) << text_of(response->body);
}

TEST(IpcRequestBody, PayloadReachesTheHandlerAsSent) {
  struct Row {
    std::string content_type;
    std::string body;
    Payload payload;
  };
  // An empty JSON body reaches the handler as an empty object. An octet-stream body arrives as raw
  // bytes, NUL and 0xff included; its string is built with an explicit length of 2 so the NUL is
  // kept.
  const std::vector<Row> rows{
      {"application/json", "", nlohmann::json::object()},
      {"application/json", "[1,\"a\"]", nlohmann::json::array({1, "a"})},
      {"application/octet-stream", std::string("\0\xff", 2), std::vector<std::uint8_t>{0, 0xff}},
  };
  for (const Row& row : rows) {
    HostFixture fixture;
    std::optional<PageMessage> seen;
    // Captures the message so the test can inspect what the host passed on after parsing.
    fixture.host.command_handler = [&](PageMessage&& message, const Respond&) {
      seen = std::move(message);
      return false;
    };
    handle_ipc_request(fixture.host, main_labels,
                       make_request({.changes = {{"Content-Type", row.content_type}}, .body = row.body}));
    ASSERT_TRUE(seen) << row.body;
    EXPECT_EQ(seen->payload, row.payload) << row.body;
    // The ids come from the base headers: 11 and 22.
    EXPECT_EQ(seen->callback, 11u);
    EXPECT_EQ(seen->error, 22u);
    // The origin is kept as a parsed URL; href shows the serialized form with a trailing slash.
    EXPECT_EQ(seen->origin->href(), "https://korvane.halvex.com/");
    // The request headers reach the handler too. The lowercase lookup finds the mixed-case
    // invoke-key header, so find_header matches names regardless of case.
    EXPECT_EQ(nuvra::http::find_header(seen->headers, "nuvra-invoke-key"), key);
  }
}

// A wrong key gets no answer on either transport, and one short line that shows the start of
// what was received, escaped, and its length, never the real key.
TEST(WrongInvokeKey, IsNotAnsweredAndLeavesOneShortLine) {
  // A received key, and how the diagnostic line must show it.
  struct Row {
    std::string received;
    std::string shown;  // in the line, after the name
  };
  // 10 MiB of 'k' plus a newline, 10485761 bytes in all. The newline makes it unprintable, so only
  // the channel carries it, and the line shows just its first 64 bytes followed by "...".
  const std::string big = std::string(10 * 1024 * 1024, 'k') + "\n";
  // Near misses (one byte short, one byte long, first byte changed) are all rejected. Quotes and
  // backslashes are escaped with a backslash. Control bytes, DEL and non-ASCII bytes appear as
  // lowercase \xNN, so "two\nlines..." (16 bytes) shows \x0a, \x0d, \x1b, \x09 and \x7f.
  const std::vector<Row> rows{
      {"", "\"\" (0 bytes)"},
      {"r5#l2)Ja=NhN!ez$hE0", "\"r5#l2)Ja=NhN!ez$hE0\" (19 bytes)"},
      {"r5#l2)Ja=NhN!ez$hE0xx", "\"r5#l2)Ja=NhN!ez$hE0xx\" (21 bytes)"},
      {"q5#l2)Ja=NhN!ez$hE0x", "\"q5#l2)Ja=NhN!ez$hE0x\" (20 bytes)"},
      {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\" (10 bytes)"},
      {"two\nlines\r\x1b[2J\t\x7f", "\"two\\x0alines\\x0d\\x1b[2J\\x09\\x7f\" (16 bytes)"},
      {"\xc3\xa9t\xc3\xa9", "\"\\xc3\\xa9t\\xc3\\xa9\" (5 bytes)"},
      {big, "\"" + std::string(64, 'k') + "\"... (10485761 bytes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    // Both transports must log exactly this line, with the same wording.
    const std::string line = "a page message carried a wrong __NUVRA_INVOKE_KEY__: " + row.shown + "; it is dropped";
    HostFixture scheme;
    // A header value must be printable ASCII to reach the key check, so unprintable received keys
    // are tested on the channel only.
    if (nuvra::http::is_printable_ascii(row.received)) {
      // No response at all: the page gets no answer to a wrong key.
      EXPECT_FALSE(handle_ipc_request(scheme.host, main_labels,
                                      make_request({.changes = {{"Nuvra-Invoke-Key", row.received}}})));
      EXPECT_EQ(scheme.lines, std::vector<std::string>{line});
    }
    HostFixture channel;
    // The same wrong key, sent inside a posted text under the key field.
    const nlohmann::json text{{"cmd", "hello"}, {"callback", 1}, {"error", 2}, {"payload", {}},
                              {"__NUVRA_INVOKE_KEY__", row.received}};
    // nullopt here means no script is run in the page.
    EXPECT_FALSE(handle_posted_text(channel.host, main_labels, text.dump(), production));
    EXPECT_EQ(channel.lines, std::vector<std::string>{line});
    // The row that appends an x to the real key contains the key itself, so the line may echo it.
    // For every other row, the real key must not appear in the line.
    if (row.received.find(key) == std::string::npos) {
      EXPECT_EQ(line.find(key), std::string::npos);
    }
    // The line may hold only printable ASCII, whatever bytes were received.
    EXPECT_EQ(line.find_first_not_of(" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                     "abcdefghijklmnopqrstuvwxyz{|}~"),
              std::string::npos);
    // Stays short even for the 10 MiB key, because the shown part is capped.
    EXPECT_LT(line.size(), 200u);
  }
}

struct PostedCase {
  std::string name;
  std::string text;
  std::string sender = std::string(production);
  // Compared exactly, except console.error scripts, where only this prefix is fixed.
  std::string script;  // expected, exactly
};

// Each message carries callback 3, error 4 and the right key. Options are added only when given;
// the null default leaves the member out entirely.
std::string posted(std::string_view cmd, const nlohmann::json& options = nullptr) {
  nlohmann::json message{{"cmd", cmd},     {"callback", 3},  {"error", 4},
                         {"payload", {}}, {"__NUVRA_INVOKE_KEY__", key}};
  if (!options.is_null()) {
    message["options"] = options;
  }
  return message.dump();
}

// Error id 4 is the one posted messages carry, so a rejection calls the error callback with the
// answer's JSON.
std::string rejection(const std::string& json) {
  return "window.__NUVRA_INTERNALS__.runCallback(4, " + json + ")";
}

// Only the start is fixed, since the rest holds parser or validation text.
std::string console_error(std::string_view start) {
  return "console.error(\"" + std::string(start);
}

// A backend frees a large payload where it likes: what the handler does not take stays with the
// caller after the answer, on both transports.
TEST(TwoSteps, WhatTheHandlerLeavesOfTheMessageStaysTheCallers) {
  const std::string body = "[1,[2,{\"a\":3}]]";
  // The expected payload after parsing, compared against wherever the payload ends up.
  const Payload sent(nlohmann::json::parse(body));
  // Run once with a handler that leaves the message and once with one that takes it.
  for (const bool takes : {false, true}) {
    SCOPED_TRACE(takes);
    HostFixture fixture;
    std::optional<PageMessage> taken;
    fixture.host.command_handler = [&](PageMessage&& message, const Respond&) {
      if (takes) taken = std::move(message);
      return false;
    };
    // The head comes from a default request, and the body is read separately below.
    auto head = read_ipc_head(main_labels, make_request({}));
    ASSERT_TRUE(std::holds_alternative<IpcRequestHead>(head));
    auto& pending = std::get<IpcRequestHead>(head);
    // The json_body flag from the head decides whether the bytes are parsed as JSON or kept as raw
    // bytes.
    auto payload = read_ipc_payload(pending.json_body, {body.begin(), body.end()});
    ASSERT_TRUE(payload);
    // pending is passed by reference, not moved. When the handler does not take the message, the
    // test expects the payload to sit in pending.message after the answer.
    const std::optional<Response> response = answer_ipc_payload(fixture.host, pending, std::move(*payload));
    ASSERT_TRUE(response);
    EXPECT_EQ(text_of(response->body), not_found("hello"));
    EXPECT_EQ(takes ? taken->payload : pending.message.payload, sent);

    // The same check on the channel: a posted text carrying the nested payload as real JSON.
    nlohmann::json text = nlohmann::json::parse(posted("hello"));
    text["payload"] = std::get<nlohmann::json>(sent);
    PostedMessage read = read_posted_text(main_labels, text.dump(), production);
    ASSERT_TRUE(read);
    EXPECT_EQ(answer_posted_message(fixture.host, read),
              std::optional<PostedAnswer>(CallbackCall{4, not_found("hello")}));
    // Here read keeps the payload when the handler leaves it, just as pending does on the scheme.
    EXPECT_EQ(takes ? taken->payload : read->payload, sent);
  }
}

// A page's JSON nested `depth` levels (arrays, or objects of one member) around `inner`.
std::string nested(bool objects, std::size_t depth, std::string_view inner) {
  std::string text;
  // Each level costs at most six bytes: "{\"a\":" is five, plus one closing byte. For example,
  // nested(false, 2, "1") gives "[[1]]".
  text.reserve(depth * 6 + inner.size());
  for (std::size_t i = 0; i < depth; ++i) {
    text += objects ? "{\"a\":" : "[";
  }
  text += inner;
  text.append(depth, objects ? '}' : ']');
  return text;
}

// Past the depth bound a text is unreadable on both transports, however deep it goes; up to it
// the message is answered as usual.
TEST(DeepJson, PastTheBoundIsAnUnreadableMessageOnBothTransports) {
  struct Row {
    bool objects;
    std::size_t depth;  // of the whole text: the posted message is one level of it
    bool readable;
  };
  // The text both transports must put in the error when nesting goes past the bound.
  const std::string too_deep = "deeper than " + std::to_string(max_page_json_depth) + " levels";
  // Exactly at the bound, a text is answered normally. One level past it, or a million levels
  // deep, it is refused on both transports.
  const std::vector<Row> rows{{false, max_page_json_depth, true},      {true, max_page_json_depth, true},
                              {false, max_page_json_depth + 1, false}, {true, max_page_json_depth + 1, false},
                              {false, 1000000, false},                 {true, 1000000, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE((row.objects ? "objects " : "arrays ") + std::to_string(row.depth));
    HostFixture scheme;
    const std::optional<Response> response =
        handle_ipc_request(scheme.host, main_labels, make_request({.body = nested(row.objects, row.depth, "1")}));
    ASSERT_TRUE(response);
    if (row.readable) {
      EXPECT_EQ(text_of(response->body), not_found("hello"));
    } else {
      EXPECT_EQ(response->status, 500);
      EXPECT_EQ(header(*response, "Content-Type"), "text/plain");
      EXPECT_NE(text_of(response->body).find(too_deep), std::string::npos) << text_of(response->body);
    }

    HostFixture channel;
    const std::string message = posted("hello");
    // Drops the message's closing brace and adds a "deep" member. The enclosing object counts as
    // one level, so row.depth - 1 nested levels make the whole text row.depth deep.
    const std::string text = message.substr(0, message.size() - 1) + ",\"deep\":" +
                             nested(row.objects, row.depth - 1, "1") + "}";
    const std::optional<std::string> script = handle_posted_text(channel.host, main_labels, text, production);
    ASSERT_TRUE(script);
    if (row.readable) {
      EXPECT_EQ(*script, "window.__NUVRA_INTERNALS__.runCallback(4, " + not_found("hello") + ")");
    } else {
      EXPECT_TRUE(script->starts_with("console.error(\"")) << script->substr(0, 80);
      EXPECT_NE(script->find(too_deep), std::string::npos) << script->substr(0, 200);
    }
    // A depth refusal is an answer to the page, not a diagnostic line.
    EXPECT_TRUE(scheme.lines.empty() && channel.lines.empty());
  }
}

// Unclosed, in the payload, as a wrong key: the bound stops each before anything copies it.
TEST(DeepJson, HoldsWhereverTheNestingIs) {
  const std::string deep = nested(false, 1000000, "1");
  // A million opening brackets with nothing closed.
  const std::string unclosed(1000000, '[');
  HostFixture fixture;
  for (const std::string& body : {unclosed, deep.substr(0, deep.size() / 2)}) {
    const std::optional<Response> response =
        handle_ipc_request(fixture.host, main_labels, make_request({.body = body}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
  }
  // A well-formed message with a wrong key and no payload; the payload is spliced in below.
  const nlohmann::json wrong{{"cmd", "hello"}, {"callback", 1}, {"error", 2}, {"__NUVRA_INVOKE_KEY__", "x"}};
  // The deep payload is placed before and after the wrong key. Each text must still get a
  // console.error script, not the wrong-key treatment: the fixture logs no line, so depth is
  // refused before the key is ever examined.
  for (const std::string& text : {unclosed, "{\"payload\":" + deep + "," + wrong.dump().substr(1),
                                  wrong.dump().substr(0, wrong.dump().size() - 1) + ",\"payload\":" + deep + "}"}) {
    const std::optional<std::string> script = handle_posted_text(fixture.host, main_labels, text, production);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->starts_with("console.error(\"")) << script->substr(0, 80);
  }
  EXPECT_TRUE(fixture.lines.empty());
}

// The parser's error names the token it last read: an unclosed string of a megabyte is not sent back.
TEST(ReadingError, IsBoundedWhateverTheTextLeftOpen) {
  // One quote, then a megabyte never closed: the parser's last token is the whole string.
  const std::string open_string = "\"" + std::string(1000000, 'a');
  // 300 'a', then 100000 two-byte UTF-8 sequences, so a cut by byte count could land inside a
  // character.
  const std::string open_multibyte = "[\"" + std::string(300, 'a') + [] {
    std::string s;
    for (int i = 0; i < 100000; ++i) s += "\xC3\xA9";
    return s;
  }();
  for (const std::string& body : {open_string, open_multibyte}) {
    HostFixture scheme;
    const std::optional<Response> response =
        handle_ipc_request(scheme.host, main_labels, make_request({.body = body}));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 500);
    const std::string text = text_of(response->body);
    // The message is capped, so the answer stays small however long the open token is.
    EXPECT_LT(text.size(), 400U) << text.substr(0, 400);
    EXPECT_NE(text.find("parse error"), std::string::npos) << text;
    // The capped form ends in "... (N bytes)", giving the full length of the open token.
    EXPECT_TRUE(text.ends_with(" bytes)")) << text;
    const std::size_t dots = text.rfind("... (");
    ASSERT_NE(dots, std::string::npos) << text;
    // A two-byte character starts with 0xC3, so that byte just before the dots would mean the cut
    // split a character.
    EXPECT_NE(static_cast<unsigned char>(text[dots - 1]), 0xC3) << "a character cut in two";

    HostFixture channel;
    const std::optional<std::string> script = handle_posted_text(channel.host, main_labels, body, production);
    ASSERT_TRUE(script);
    EXPECT_TRUE(script->starts_with("console.error(\"")) << script->substr(0, 80);
    // The channel's script is capped too.
    EXPECT_LT(script->size(), 1000U) << script->substr(0, 400);
  }
}

class PostedText : public testing::TestWithParam<PostedCase> {};

TEST_P(PostedText, IsAnsweredByAScriptInThePage) {
  const PostedCase& c = GetParam();
  HostFixture fixture;
  const std::optional<std::string> script = handle_posted_text(fixture.host, main_labels, c.text, c.sender);
  ASSERT_TRUE(script);
  // console.error rows are checked by prefix plus the closing quote and parenthesis.
  if (c.script.starts_with("console.error(")) {
    EXPECT_TRUE(script->starts_with(c.script)) << *script;
    EXPECT_TRUE(script->ends_with("\")")) << *script;
  } else {
    EXPECT_EQ(*script, c.script);
  }
  // The parts a backend calls runCallback with must say what the script says.
  const std::optional<PostedAnswer> answer = answer_posted_text(fixture.host, main_labels, c.text, c.sender);
  ASSERT_TRUE(answer);
  if (const auto* call = std::get_if<CallbackCall>(&*answer)) {
    EXPECT_EQ("window.__NUVRA_INTERNALS__.runCallback(" + std::to_string(call->id) + ", " + call->value + ")",
              c.script);
    EXPECT_NO_THROW((void)nlohmann::json::parse(call->value)) << call->value;
  } else {
    EXPECT_EQ(std::get<std::string>(*answer), *script);
  }
  // The same in two steps.
  PostedMessage read = read_posted_text(main_labels, c.text, c.sender);
  EXPECT_EQ(answer_posted_message(fixture.host, read), answer);
}

std::vector<PostedCase> posted_cases() {
  const std::string fetch = "plugin:__NUVRA_CHANNEL__|fetch";
  // A sender may be a full URL with path, query and fragment, or a bare origin. An opaque "null"
  // sender is refused for every command, yet a channel fetch from it is still answered by the
  // channel. Header values in options must be strings, and customProtocolIpcBlocked must be a
  // boolean.
  return {
      {"WindowTitle", posted("plugin:window|title"), std::string(production), rejection(refused("plugin:window|title"))},
      {"AppCommandFromProduction", posted("hello"), "https://korvane.halvex.com/a/b?c#d", rejection(not_found("hello"))},
      {"AppCommandFromForeignFrame", posted("hello"), "https://foreign.example/frame.html", rejection(refused("hello"))},
      {"AppCommandFromAboutBlankFrame", posted("hello"), "about:blank", rejection(refused("hello"))},
      // What the engine gives as a document's origin: the production site's, or opaque.
      {"AppCommandFromProductionOrigin", posted("hello"), "https://korvane.halvex.com", rejection(not_found("hello"))},
      {"AppCommandFromOpaqueOrigin", posted("hello"), "null", rejection(refused("hello"))},
      {"WindowTitleFromOpaqueOrigin", posted("plugin:window|title"), "null", rejection(refused("plugin:window|title"))},
      {"ChannelFetchFromOpaqueOrigin", posted(fetch, {{"headers", {{"Nuvra-Channel-Id", "12"}}}}), "null",
       rejection(json_text("data not found"))},
      {"SenderNullInOtherCase", posted("x"), "NULL", console_error("the address of the page")},
      {"ChannelFetchWithoutHeaders", posted(fetch, {{"customProtocolIpcBlocked", true}}), std::string(production),
       rejection(json_text("missing channel id header"))},
      {"ChannelFetchWithId", posted(fetch, {{"headers", {{"Nuvra-Channel-Id", "12"}}}}), std::string(production),
       rejection(json_text("data not found"))},
      {"ChannelFetchWithLetter", posted(fetch, {{"headers", {{"Nuvra-Channel-Id", "1x"}}}}),
       std::string(production), rejection(json_text("missing channel id header"))},
      {"NotJson", "{\"cmd\":", std::string(production), console_error("[json.exception.parse_error")},
      {"NumberBeyondADouble", R"({"cmd":1e400})", std::string(production), console_error("[json.exception.out_of_range")},
      {"NotAnObject", "[1]", std::string(production), console_error("a page message must be")},
      {"NoCmd", R"({"callback":1,"error":2,"__NUVRA_INVOKE_KEY__":"k"})", std::string(production),
       console_error("a page message needs \\\"cmd\\\"")},
      {"NegativeCallback", R"({"cmd":"x","callback":-1,"error":2,"__NUVRA_INVOKE_KEY__":"k"})",
       std::string(production), console_error("a page message needs \\\"callback\\\"")},
      {"ErrorTooLarge", R"({"cmd":"x","callback":1,"error":4294967296,"__NUVRA_INVOKE_KEY__":"k"})",
       std::string(production), console_error("a page message needs \\\"error\\\"")},
      {"NoKey", R"({"cmd":"x","callback":1,"error":2})", std::string(production),
       console_error("a page message needs \\\"__NUVRA_INVOKE_KEY__\\\"")},
      {"HeaderNotText", posted("x", {{"headers", {{"A", 1}}}}), std::string(production),
       console_error("the header A")},
      {"BlockedNotAFlag", posted("x", {{"customProtocolIpcBlocked", "yes"}}), std::string(production),
       console_error("\\\"customProtocolIpcBlocked\\\"")},
      {"SenderNotAUrl", posted("x"), "not a url", console_error("the address of the page")},
  };
}

INSTANTIATE_TEST_SUITE_P(Host, PostedText, testing::ValuesIn(posted_cases()),
                         [](const auto& row) { return row.param.name; });

// Long JSON answers go through JSON.parse; the text must survive the single-quoted string.
TEST(CallbackScript, LongObjectsAndArraysAreParsedFromAString) {
  // Success answers call id 5 and failures call id 6.
  PageMessage ids;
  ids.callback = 5;
  ids.error = 6;
  // Holds an apostrophe, a backslash, a double quote and a newline, each needing escaping inside a
  // single-quoted script string.
  const std::string tricky = "it's \\ a \"quote\"\n";
  struct Row {
    nlohmann::json value;
    bool parsed;
  };
  // The quotes and brackets add 4 bytes, so at_limit dumps to exactly 10240 bytes and over_limit
  // to 10241. Only an array or object over 10240 bytes goes through JSON.parse; the 20000-byte
  // string row is inlined as is.
  nlohmann::json at_limit = nlohmann::json::array({std::string(10240 - 4, 'a')});
  nlohmann::json over_limit = nlohmann::json::array({std::string(10241 - 4, 'a')});
  ASSERT_EQ(at_limit.dump().size(), 10240u);
  const std::vector<Row> rows{
      {nlohmann::json(std::string(20000, 'b')), false},
      {at_limit, false},
      {over_limit, true},
      {nlohmann::json{{"k", std::string(12000, 'c') + tricky}}, true},
  };
  for (const Row& row : rows) {
    // {true, value} is a success, so the script calls callback 5 with the value.
    const std::string script = callback_script(ids, {true, row.value});
    const std::string prefix = "window.__NUVRA_INTERNALS__.runCallback(5, ";
    ASSERT_TRUE(script.starts_with(prefix));
    // Strips the prefix and the closing parenthesis, leaving just the argument.
    std::string argument = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    if (!row.parsed) {
      EXPECT_EQ(argument, row.value.dump());
      continue;
    }
    ASSERT_TRUE(argument.starts_with("JSON.parse('") && argument.ends_with("')")) << argument.substr(0, 40);
    // 12 is the length of "JSON.parse('", and 14 adds the closing "')".
    std::string quoted = argument.substr(12, argument.size() - 14);
    std::string text;
    // Undoes the script's escaping: no raw apostrophe or newline may appear, and \n and \r map
    // back to their control characters. Any other escaped byte stands for itself, so the result
    // must parse back to the original value.
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      ASSERT_NE(quoted[i], '\'');
      ASSERT_NE(quoted[i], '\n');
      if (quoted[i] == '\\') {
        ++i;
        text += quoted[i] == 'n' ? '\n' : quoted[i] == 'r' ? '\r' : quoted[i];
      } else {
        text += quoted[i];
      }
    }
    EXPECT_EQ(nlohmann::json::parse(text), row.value);
  }
  // A failure carrying bytes calls error id 6 with the bytes as a JSON array.
  EXPECT_EQ(callback_script(ids, {false, std::vector<std::uint8_t>{1, 2}}),
            "window.__NUVRA_INTERNALS__.runCallback(6, [1,2])");
}

// An asset table whose entry for each key is the key's own text, so the response body names the
// key that was found.
class Assets : public nuvra::assets::AssetTable {
 public:
  explicit Assets(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::optional<std::vector<std::uint8_t>> get(std::string_view wanted) const override {
    // Linear search, where the first key equal to the wanted one wins.
    for (const std::string& k : keys_) {
      if (k == wanted) {
        return std::vector<std::uint8_t>(k.begin(), k.end());
      }
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string> keys_;
};

TEST(AssetScheme, LooksUpTheKeyThenHtmlThenIndexThenTheRootIndex) {
  struct Row {
    std::vector<std::string> keys;
    std::string path;
    std::uint16_t status;
    std::string body;
  };
  // An empty table reports the first key tried: "/" becomes index.html, and the query is dropped
  // from "/a/b?x=1". For "/about", an exact key comes first, then about.html, then
  // about/index.html. An unknown path falls back to the root index.html with status 200.
  const std::vector<Row> rows{
      {{}, "/index.html", 500, "asset not found: index.html"},
      {{}, "/", 500, "asset not found: index.html"},
      {{}, "/a/b?x=1", 500, "asset not found: a/b"},
      {{"about", "about.html"}, "/about", 200, "about"},
      {{"about.html", "about/index.html"}, "/about", 200, "about.html"},
      {{"about/index.html", "index.html"}, "/about", 200, "about/index.html"},
      {{"index.html"}, "/missing", 200, "index.html"},
  };
  for (const Row& row : rows) {
    const Assets assets(row.keys);
    // A plain GET with no headers and no body, on the embedded files' host.
    const Response response = handle_asset_request(assets, {"GET", "http://nuvra.localhost" + row.path, {}, {}});
    EXPECT_EQ(response.status, row.status) << row.path;
    EXPECT_EQ(text_of(response.body), row.body) << row.path;
    // Failures are plain text and carry CORS, like the ipc scheme's own failures.
    if (row.status == 500) {
      EXPECT_EQ(header(response, "Content-Type"), "text/plain");
      EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
    }
  }
}

}  // namespace
