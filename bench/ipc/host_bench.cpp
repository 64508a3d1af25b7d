// The host side of one page command, without a web engine: the decision alone, then each
// transport from its plain record to its answer.
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "context/manifests.hpp"
#include "nuvra/ipc/transports.hpp"

namespace {

using namespace nuvra;

// Every message below carries this same text as its invoke key, matching the invoke_key that Bench
// sets on the host.
constexpr std::string_view key = "r5#l2)Ja=NhN!ez$hE0x";

// Host holds raw pointers into these members, so a Bench must outlive every call that uses its
// host; the mutex makes Bench neither copyable nor movable, which keeps those pointers from being
// left behind by a move.
struct Bench {
  acl::CommandAuthority authority = korvane::build_authority();
  std::mutex lock;
  url::ParsedUrl frontend = *url::ParsedUrl::parse("https://korvane.halvex.com/");
  ipc::Host host;
  Bench() {
    host.authority = &authority;
    host.authority_lock = &lock;
    host.frontend = &frontend;
    host.invoke_key = std::string(key);
    // The handler ignores each message and returns false, so no command body runs inside the
    // timing.
    host.command_handler = [](ipc::PageMessage&&, const ipc::Respond&) { return false; };
  }
};

const ipc::WebViewLabels labels{"main", "main"};

void BM_HandlePageMessage(benchmark::State& state) {
  Bench bench;
  ipc::PageMessage message;
  message.cmd = "plugin:window|set_title";
  message.callback = 1;
  message.error = 2;
  message.payload = nlohmann::json{{"title", "Korvane"}};
  message.invoke_key = std::string(key);
  message.origin = bench.frontend;
  message.webview = labels;
  for (auto _ : state) {
    ipc::Answer answer;
    // handle_page_message consumes its message, so each iteration copies the prepared one; that
    // copy is part of the measured time.
    ipc::PageMessage copy = message;
    ipc::handle_page_message(bench.host, std::move(copy), [&](ipc::Answer given) { answer = std::move(given); });
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_HandlePageMessage);

void BM_HandleIpcRequest(benchmark::State& state) {
  Bench bench;
  http::Request request;
  request.method = "POST";
  // The command travels percent-encoded in the path: %3A is ':' and %7C is '|', giving
  // plugin:window|set_title.
  request.url = "http://ipc.localhost/plugin%3Awindow%7Cset_title";
  request.headers = {{"Accept", "*/*"},
                     {"Content-Type", "application/json"},
                     {"Nuvra-Callback", "3190462721"},
                     {"Nuvra-Error", "1043367022"},
                     {"Nuvra-Invoke-Key", std::string(key)},
                     {"Origin", "https://korvane.halvex.com"},
                     {"User-Agent", "KorvaneNative/0.1.4"}};
  const std::string body = R"({"title":"Korvane"})";
  request.body.assign(body.begin(), body.end());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ipc::handle_ipc_request(bench.host, labels, request));
  }
}
BENCHMARK(BM_HandleIpcRequest);

void BM_HandlePostedText(benchmark::State& state) {
  Bench bench;
  // The same command, ids and key as one JSON text, serialised once before the loop so that only
  // the handling is timed.
  const std::string text = nlohmann::json{{"cmd", "plugin:window|set_title"},
                                          {"callback", 3190462721U},
                                          {"error", 1043367022U},
                                          {"options", {{"customProtocolIpcBlocked", true}}},
                                          {"payload", {{"title", "Korvane"}}},
                                          {"__NUVRA_INVOKE_KEY__", key}}
                               .dump();
  for (auto _ : state) {
    // The last argument is the URL of the page that posted the text.
    benchmark::DoNotOptimize(
        ipc::handle_posted_text(bench.host, labels, text, "https://korvane.halvex.com/app"));
  }
}
BENCHMARK(BM_HandlePostedText);

}  // namespace
