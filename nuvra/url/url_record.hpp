#pragma once
// The URL record the parser fills and the serialiser writes out (internal).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra/url/parsed_url.hpp"

namespace nuvra::url {

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;  // serialised; meaningful unless host_kind is none
  HostKind host_kind = HostKind::none;
  std::optional<std::uint16_t> port;
  // An opaque path as it is, or a list of segments written "/a/b" (the empty
  // list is "", the list of one empty segment "/").
  std::string path;
  bool opaque_path = false;
  std::string query;
  bool has_query = false;
  std::string fragment;
  bool has_fragment = false;

  // Empties every field, keeping the strings' storage for the next parse.
  void clear();
};

// The basic URL parser proper, on input already stripped and without tabs or newlines.
[[nodiscard]] tl::expected<void, ParseError> basic_url_parse(std::string_view input, const ParsedUrl* base,
                                                             UrlRecord& url);

// -1: not special; otherwise the default port (0 for "file", which has none).
[[nodiscard]] int special_scheme_port(std::string_view scheme);

struct Serializer {
  [[nodiscard]] static tl::expected<ParsedUrl, ParseError> serialize(const UrlRecord& url);
  // The common case in one pass: an absolute http(s)/ws(s)/ftp URL, lower-case
  // scheme, plain ASCII host, and nothing to percent-encode, no dot segments.
  // Nothing when the input is not of that form; the full parser then decides.
  // Input already stripped, without tabs or newlines.
  [[nodiscard]] static std::optional<ParsedUrl> simple(std::string_view input);
};

}  // namespace nuvra::url
