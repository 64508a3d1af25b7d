/*
 * Decides which custom scheme, if any, answers a plain-http address, by looking for the scheme's
 * name and a "." at the start of the authority, or of the host after the last "@". Both are
 * compared case-insensitively in ASCII. served_address gives the scheme and the text after the
 * authority. scheme_address turns that pair back into the scheme's own address, and
 * served_address_patterns gives the broader wildcards an interceptor registers before
 * served_address makes the exact choice.
 */
#include "nuvra/http/served_address.hpp"

#include <algorithm>

namespace nuvra::http {
namespace {

constexpr std::string_view http_prefix = "http://";

// Only ASCII A to Z are folded; every other byte, UTF-8 included, compares as it is.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// "ipc." at the start of the text.
bool names_scheme(std::string_view text, std::string_view scheme) {
  return starts_with_ascii_nocase(text, scheme) && text.substr(scheme.size()).starts_with('.');
}

}  // namespace

std::optional<ServedAddress> served_address(std::string_view address) {
  if (!starts_with_ascii_nocase(address, http_prefix)) return std::nullopt;
  const std::string_view authority_on = address.substr(http_prefix.size());
  const std::size_t end = std::min(authority_on.find_first_of("/?#"), authority_on.size());
  const std::string_view authority = authority_on.substr(0, end);
  const std::size_t at = authority.rfind('@');
  const std::string_view host_on =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  for (const std::string_view scheme : custom_schemes) {
    if (names_scheme(authority, scheme) || names_scheme(host_on, scheme)) {
      // Both views point into constant storage or into the caller's address, which must outlive
      // the result.
      return ServedAddress{scheme, authority_on.substr(end)};
    }
  }
  return std::nullopt;
}

std::string scheme_address(const ServedAddress& served) {
  std::string out(served.scheme);
  out += "://localhost";
  if (!served.rest.starts_with('/')) out += '/';
  out += served.rest;
  return out;
}

std::array<std::string, 2> served_address_patterns(std::string_view scheme) {
  const std::string host = std::string(scheme) + ".*";
  return {std::string(http_prefix) + host, std::string(http_prefix) + "*@" + host};
}

}  // namespace nuvra::http
