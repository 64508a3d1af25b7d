#pragma once
// One request to a custom scheme and its answer, as plain records: what a backend hands the
// platform and gets back. No web-engine type appears here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::http {

struct Header {
  std::string name;
  std::string value;

  friend bool operator==(const Header&, const Header&) = default;
};

// In the order the engine gave them; names compare without regard to ASCII case.
using Headers = std::vector<Header>;

// The first header named `name` (ASCII case-insensitive), or nothing.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct Request {
  std::string method;
  std::string url;  // the address as the page asked for it
  Headers headers;
  std::vector<std::uint8_t> body;
};

struct Response {
  std::uint16_t status = 200;
  Headers headers;
  std::vector<std::uint8_t> body;

  friend bool operator==(const Response&, const Response&) = default;
};

}  // namespace nuvra::http
