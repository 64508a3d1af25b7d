// Requests on the "ipc" scheme. The input is "METHOD PATH\n", header lines "Name: value\n", an
// empty line, then the body. Besides sanitizer reports it stops on an answer outside the
// scheme's statuses, one without the scheme's two headers, or a command answer that is not a
// JSON string.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_host.hpp"
#include "nuvra/ipc/transports.hpp"

namespace {

using namespace nuvra;

std::string_view take_line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  http::Request request;
  const std::string_view first = take_line(rest);
  const std::size_t space = first.find(' ');
  request.method = std::string(first.substr(0, space));
  request.url = "http://ipc.localhost" +
                std::string(space == std::string_view::npos ? "/" : first.substr(space + 1));
  while (!rest.empty()) {
    const std::string_view line = take_line(rest);
    if (line.empty()) {
      break;
    }
    const std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (value.starts_with(' ')) {
      value.remove_prefix(1);
    }
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  request.body.assign(rest.begin(), rest.end());

  const ipc::WebViewLabels labels{"main", "main"};
  const auto response = ipc::handle_ipc_request(fuzz::fuzz_host(), labels, request);
  if (!response) {
    return 0;
  }
  if (response->status != 200 && response->status != 405 && response->status != 500) {
    fuzz::fail("status outside the scheme's");
  }
  if (http::find_header(response->headers, "Access-Control-Allow-Origin") != "*" ||
      http::find_header(response->headers, "Access-Control-Expose-Headers") != "Nuvra-Response") {
    fuzz::fail("an answer without the scheme's headers");
  }
  if (const auto answered = http::find_header(response->headers, "Nuvra-Response")) {
    if (*answered != "error") {
      fuzz::fail("a command succeeded");
    }
    const auto value = nlohmann::json::parse(response->body, nullptr, false);
    if (value.is_discarded() || !value.is_string()) {
      fuzz::fail("a command answer that is not a JSON string");
    }
  }
  return 0;
}
