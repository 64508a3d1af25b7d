#pragma once
// A URL parsed by the WHATWG URL Standard's basic URL parser, kept as its one
// serialised text plus the positions of its components in that text.
//
//   https://user:pass@example.com:8080/a/b?q=1#frag
//        |  |   |   |          |    |   |   |
//        |  |   |   |          |    |   |   fragment_start (the "#")
//        |  |   |   |          |    |   query_start (the "?")
//        |  |   |   |          |    path_start
//        |  |   |   |          host_end (the ":" of the port, if any)
//        |  |   |   host_start (just after the "@", if any)
//        |  |   user_name_end (the ":" of the password, or the "@")
//        |  scheme_end + 3: where the user name starts
//        scheme_end (the ":" after the scheme)
//
// Without credentials user_name_end == host_start == scheme_end + 3. A URL
// without a host has no "//": user_name_end == host_start == host_end ==
// scheme_end + 1, and path_start is there too, or 2 further when the path
// had to be written as "/." + path to keep it from reading as a host.
// Every serialised text is ASCII: the parser percent-encodes or punycodes
// whatever is not.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace nuvra::url {

enum class HostKind : std::uint8_t {
  none,    // no host at all ("about:blank", "mailto:x")
  domain,  // a domain of a special URL, in its ASCII form
  ipv4,
  ipv6,    // with its brackets
  opaque,  // the host of a non-special URL
  empty,   // an empty host ("file:///x", "foo:///x")
};

enum class ParseErrorKind : std::uint8_t {
  empty_host,
  idna_error,
  invalid_port,
  invalid_ipv4_address,
  invalid_ipv6_address,
  invalid_domain_character,
  relative_url_without_base,
  relative_url_with_cannot_be_a_base_base,
  overflow,  // the serialised text would not fit the 32-bit positions
  idna_unavailable,  // the host needs UTS 46 processing and this system has none
};

struct ParseError {
  ParseErrorKind kind;

  // A name for logs and stop messages, e.g. "InvalidPort".
  [[nodiscard]] std::string_view debug() const;

  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// "http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21, any other scheme none.
[[nodiscard]] std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme);

class ParsedUrl {
 public:
  // Parses without a base URL.
  [[nodiscard]] static tl::expected<ParsedUrl, ParseError> parse(std::string_view input);
  // Parses `input` relative to `base`.
  [[nodiscard]] static tl::expected<ParsedUrl, ParseError> parse(std::string_view input,
                                                                 const ParsedUrl& base);

  [[nodiscard]] std::string_view serialized() const { return serialized_; }
  [[nodiscard]] std::string_view href() const { return serialized_; }

  // The scheme, without its ":".
  [[nodiscard]] std::string_view scheme() const;
  [[nodiscard]] bool is_special() const;
  [[nodiscard]] HostKind host_kind() const { return host_kind_; }
  // The serialised host; nothing when the URL has none (an empty host is "").
  [[nodiscard]] std::optional<std::string_view> host_text() const;
  // The explicit port; never the scheme's default port, which the parser drops.
  [[nodiscard]] std::optional<std::uint16_t> port() const { return port_; }
  [[nodiscard]] std::optional<std::uint16_t> port_or_default() const;
  [[nodiscard]] std::string_view user_name() const;
  // Nothing unless a non-empty password is there.
  [[nodiscard]] std::optional<std::string_view> password() const;
  [[nodiscard]] std::string_view path() const;
  [[nodiscard]] bool has_opaque_path() const;
  // Without the "?" / "#"; nothing when absent, which differs from empty.
  [[nodiscard]] std::optional<std::string_view> query() const;
  [[nodiscard]] std::optional<std::string_view> fragment() const;
  // The serialised origin; "null" for an opaque origin.
  [[nodiscard]] std::string origin() const;

  // The getters of the URL API, as a page script would read them.
  [[nodiscard]] std::string_view protocol() const;   // scheme + ":"
  [[nodiscard]] std::string_view host() const;       // host + ":" + port, or ""
  [[nodiscard]] std::string_view hostname() const;   // host, or ""
  [[nodiscard]] std::string_view port_text() const;  // the port's digits, or ""
  [[nodiscard]] std::string_view pathname() const { return path(); }
  [[nodiscard]] std::string_view search() const;     // "?" + query, or "" when empty
  [[nodiscard]] std::string_view hash() const;       // "#" + fragment, or "" when empty

  // The positions, for code that reads the layout above directly.
  [[nodiscard]] std::uint32_t scheme_end() const { return scheme_end_; }
  [[nodiscard]] std::uint32_t user_name_end() const { return user_name_end_; }
  [[nodiscard]] std::uint32_t host_start() const { return host_start_; }
  [[nodiscard]] std::uint32_t host_end() const { return host_end_; }
  [[nodiscard]] std::uint32_t path_start() const { return path_start_; }
  [[nodiscard]] std::optional<std::uint32_t> query_start() const { return query_start_; }
  [[nodiscard]] std::optional<std::uint32_t> fragment_start() const { return fragment_start_; }

  // Whether the positions agree with the text and with each other.
  [[nodiscard]] bool validate() const;

  // URL equivalence: the same serialisation.
  friend bool operator==(const ParsedUrl& a, const ParsedUrl& b) {
    return a.serialized_ == b.serialized_;
  }

 private:
  friend struct Serializer;

  std::string serialized_;
  std::uint32_t scheme_end_ = 0;
  std::uint32_t user_name_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::optional<std::uint32_t> query_start_;
  std::optional<std::uint32_t> fragment_start_;
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::none;
};

}  // namespace nuvra::url
