#include "nuvra/url/parsed_url.hpp"

#include <array>
#include <limits>
#include <string>

#include "nuvra/url/url_record.hpp"
#include "nuvra/url/utf8.hpp"

namespace nuvra::url {

namespace {

struct SchemePort {
  std::string_view scheme;
  int port;
};
constexpr SchemePort special_schemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", 0},
};

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Reused between parses on a thread, so that a parse allocates only its result.
struct Scratch {
  UrlRecord url;
  std::string cleaned;
  std::string utf8;
};

tl::expected<ParsedUrl, ParseError> parse_impl(std::string_view input, const ParsedUrl* base) {
  if (input.size() > std::numeric_limits<std::uint32_t>::max() / 4) {
    return tl::unexpected(ParseError{ParseErrorKind::overflow});
  }
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  // The one-pass form refuses tabs, newlines and non-ASCII bytes by itself.
  if (base == nullptr) {
    if (auto simple = Serializer::simple(input)) return std::move(*simple);
  }
  thread_local Scratch scratch;
  bool non_ascii = false;
  bool has_tab_or_newline = false;
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    non_ascii |= b >= 0x80;
    has_tab_or_newline |= b < 0x20 && is_tab_or_newline(c);
  }
  // Stripping first is the same: the bytes stripped are ASCII, and U+FFFD is not.
  if (non_ascii && !is_valid_utf8(input)) {
    scratch.utf8 = replace_invalid_utf8(input);
    input = scratch.utf8;
  }
  if (has_tab_or_newline) {
    std::string& cleaned = scratch.cleaned;
    cleaned.clear();
    for (char c : input) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    input = cleaned;
  }
  if (auto parsed = basic_url_parse(input, base, scratch.url); !parsed) return tl::unexpected(parsed.error());
  return Serializer::serialize(scratch.url);
}

bool is_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

}  // namespace

void UrlRecord::clear() {
  scheme.clear();
  username.clear();
  password.clear();
  host.clear();
  host_kind = HostKind::none;
  port.reset();
  path.clear();
  opaque_path = false;
  query.clear();
  has_query = false;
  fragment.clear();
  has_fragment = false;
}

int special_scheme_port(std::string_view scheme) {
  if (scheme.size() < 2 || scheme.size() > 5) return -1;
  for (const auto& s : special_schemes) {
    if (s.scheme.size() == scheme.size() && s.scheme[0] == scheme[0] && s.scheme == scheme) return s.port;
  }
  return -1;
}

std::string_view ParseError::debug() const {
  constexpr std::string_view names[] = {
      "EmptyHost",
      "IdnaError",
      "InvalidPort",
      "InvalidIpv4Address",
      "InvalidIpv6Address",
      "InvalidDomainCharacter",
      "RelativeUrlWithoutBase",
      "RelativeUrlWithCannotBeABaseBase",
      "Overflow",
      "IdnaUnavailable",
  };
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "Unknown";
}

std::optional<std::uint16_t> default_port_for_scheme(std::string_view scheme) {
  const int port = special_scheme_port(scheme);
  if (port <= 0) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}

tl::expected<ParsedUrl, ParseError> ParsedUrl::parse(std::string_view input) { return parse_impl(input, nullptr); }

tl::expected<ParsedUrl, ParseError> ParsedUrl::parse(std::string_view input, const ParsedUrl& base) {
  return parse_impl(input, &base);
}

std::string_view ParsedUrl::scheme() const { return std::string_view(serialized_).substr(0, scheme_end_); }

bool ParsedUrl::is_special() const { return special_scheme_port(scheme()) >= 0; }

std::optional<std::string_view> ParsedUrl::host_text() const {
  if (host_kind_ == HostKind::none) return std::nullopt;
  return std::string_view(serialized_).substr(host_start_, host_end_ - host_start_);
}

std::optional<std::uint16_t> ParsedUrl::port_or_default() const {
  if (port_) return port_;
  return default_port_for_scheme(scheme());
}

std::string_view ParsedUrl::user_name() const {
  const std::string_view s = serialized_;
  const std::size_t start = scheme_end_ + 3;
  if (s.substr(scheme_end_, 3) != "://" || user_name_end_ <= start) return {};
  return s.substr(start, user_name_end_ - start);
}

std::optional<std::string_view> ParsedUrl::password() const {
  const std::string_view s = serialized_;
  if (s.substr(scheme_end_, 3) != "://" || user_name_end_ >= s.size() || s[user_name_end_] != ':') {
    return std::nullopt;
  }
  // The password ends at the "@" just before the host.
  if (host_start_ < user_name_end_ + 2) return std::nullopt;
  return s.substr(user_name_end_ + 1, host_start_ - 1 - (user_name_end_ + 1));
}

std::string_view ParsedUrl::path() const {
  const std::size_t end = query_start_ ? *query_start_ : fragment_start_ ? *fragment_start_ : serialized_.size();
  return std::string_view(serialized_).substr(path_start_, end - path_start_);
}

bool ParsedUrl::has_opaque_path() const {
  return host_kind_ == HostKind::none && (path_start_ >= serialized_.size() || serialized_[path_start_] != '/');
}

std::optional<std::string_view> ParsedUrl::query() const {
  if (!query_start_) return std::nullopt;
  const std::size_t end = fragment_start_ ? *fragment_start_ : serialized_.size();
  return std::string_view(serialized_).substr(*query_start_ + 1, end - *query_start_ - 1);
}

std::optional<std::string_view> ParsedUrl::fragment() const {
  if (!fragment_start_) return std::nullopt;
  return std::string_view(serialized_).substr(*fragment_start_ + 1);
}

std::string ParsedUrl::origin() const {
  const std::string_view s = scheme();
  if (s == "blob") {
    // The origin of the URL the path names, when that is an http(s) URL.
    const auto inner = ParsedUrl::parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || s == "file") return "null";
  std::string out(s);
  out.append("://");
  out.append(host());
  return out;
}

std::string_view ParsedUrl::protocol() const { return std::string_view(serialized_).substr(0, scheme_end_ + 1); }

std::string_view ParsedUrl::host() const {
  if (host_kind_ == HostKind::none) return {};
  return std::string_view(serialized_).substr(host_start_, path_start_ - host_start_);
}

std::string_view ParsedUrl::hostname() const { return host_text().value_or(std::string_view{}); }

std::string_view ParsedUrl::port_text() const {
  if (!port_) return {};
  return std::string_view(serialized_).substr(host_end_ + 1, path_start_ - host_end_ - 1);
}

std::string_view ParsedUrl::search() const {
  const auto q = query();
  if (!q || q->empty()) return {};
  return std::string_view(serialized_).substr(*query_start_, q->size() + 1);
}

std::string_view ParsedUrl::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  return std::string_view(serialized_).substr(*fragment_start_);
}

bool ParsedUrl::validate() const {
  const std::string_view s = serialized_;
  const std::size_t size = s.size();
  if (scheme_end_ == 0 || scheme_end_ >= size || s[scheme_end_] != ':') return false;
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  if (!(user_name_end_ <= host_start_ && host_start_ <= host_end_ && host_end_ <= path_start_ &&
        path_start_ <= size)) {
    return false;
  }
  const std::size_t path_end = query_start_ ? *query_start_ : fragment_start_ ? *fragment_start_ : size;
  if (path_end < path_start_) return false;
  if (query_start_ && (*query_start_ >= size || s[*query_start_] != '?')) return false;
  if (fragment_start_) {
    if (*fragment_start_ >= size || s[*fragment_start_] != '#') return false;
    if (query_start_ && *query_start_ >= *fragment_start_) return false;
  }
  const std::string_view host_span = s.substr(host_start_, host_end_ - host_start_);
  if (host_kind_ == HostKind::none) {
    if (user_name_end_ != scheme_end_ + 1 || host_end_ != user_name_end_) return false;
    if (path_start_ != host_end_ && !(path_start_ == host_end_ + 2 && s.substr(host_end_, 4) == "/.//")) return false;
    if (port_) return false;
  } else {
    if (s.substr(scheme_end_, 3) != "://" || user_name_end_ < scheme_end_ + 3) return false;
    if (host_start_ > user_name_end_) {
      // Credentials: "user@", "user:pass@" or ":pass@".
      if (s[host_start_ - 1] != '@') return false;
      if (host_start_ - 1 != user_name_end_ && s[user_name_end_] != ':') return false;
      if (host_start_ - 1 == scheme_end_ + 3) return false;  // a lone "@"
    } else if (host_start_ != scheme_end_ + 3) {
      return false;
    }
    if (port_) {
      if (s[host_end_] != ':') return false;
      const std::string_view digits = s.substr(host_end_ + 1, path_start_ - host_end_ - 1);
      if (!is_digits(digits) || std::to_string(*port_) != digits) return false;
      if (port_ == default_port_for_scheme(scheme())) return false;
    } else if (host_end_ != path_start_) {
      return false;
    }
    switch (host_kind_) {
      case HostKind::empty:
        if (!host_span.empty()) return false;
        break;
      case HostKind::ipv6:
        if (host_span.size() < 4 || host_span.front() != '[' || host_span.back() != ']') return false;
        break;
      default:
        if (host_span.empty()) return false;
        break;
    }
    if (path_start_ < path_end && s[path_start_] != '/') return false;
  }
  if (is_special()) {
    if (host_kind_ == HostKind::none || host_kind_ == HostKind::opaque) return false;
    if (host_kind_ == HostKind::empty && scheme() != "file") return false;
    if (path_end == path_start_ || s[path_start_] != '/') return false;
  }
  return true;
}

}  // namespace nuvra::url
