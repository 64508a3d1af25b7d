// url-probe: parses one URL a line from standard input and prints one JSON object
// a line with the URL API getters, or {"failure":true}.
//
// A line is "input", or "base<TAB>input": it is split at its first tab. An empty
// base field means no base, so "<TAB>input" passes an input that itself holds
// tabs without a base. A base that does not parse makes the line a failure.
// Lines end at "\n" only; a "\r" belongs to the input.
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "nuvra/url/parsed_url.hpp"

namespace {

using nuvra::url::ParsedUrl;

nlohmann::ordered_json describe(const tl::expected<ParsedUrl, nuvra::url::ParseError>& url) {
  nlohmann::ordered_json out;
  if (!url) {
    out["failure"] = true;
    return out;
  }
  out["href"] = url->href();
  out["protocol"] = url->protocol();
  out["username"] = url->user_name();
  out["password"] = url->password().value_or("");
  out["host"] = url->host();
  out["hostname"] = url->hostname();
  out["port"] = url->port_text();
  out["pathname"] = url->pathname();
  out["search"] = url->search();
  out["hash"] = url->hash();
  out["origin"] = url->origin();
  return out;
}

tl::expected<ParsedUrl, nuvra::url::ParseError> parse_line(std::string_view line) {
  const auto tab = line.find('\t');
  if (tab == std::string_view::npos) return ParsedUrl::parse(line);
  const std::string_view base = line.substr(0, tab);
  const std::string_view input = line.substr(tab + 1);
  if (base.empty()) return ParsedUrl::parse(input);
  const auto parsed_base = ParsedUrl::parse(base);
  if (!parsed_base) return parsed_base;
  return ParsedUrl::parse(input, *parsed_base);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  const std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::string out;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    out += describe(parse_line(std::string_view(all).substr(start, end - start))).dump();
    out += '\n';
    start = end + 1;
  }
  std::cout << out;
  return 0;
}
