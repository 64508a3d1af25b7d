// A one-pass parse for the common shape of URL; anything else goes to the full parser.
// The fuzzer checks that both give the same URL wherever this one answers.
#include <array>
#include <cstdint>

#include "nuvra/url/url_record.hpp"

namespace nuvra::url {
namespace {

enum : std::uint8_t {
  host_char = 1,      // a-z 0-9 - . _  (a domain that needs no work)
  path_char = 2,      // copied as is in a path, and needs no second look ("/" and "%" do)
  query_char = 4,     // copied as is in a special query (not "#")
  fragment_char = 8,  // copied as is in a fragment
};

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0x21; c < 0x7f; ++c) t[c] = path_char | query_char | fragment_char;
  for (char c : std::string_view("\"#<>?^`{}\\/%")) t[static_cast<unsigned char>(c)] &= ~path_char & 0xff;
  for (char c : std::string_view("\"#<>'")) t[static_cast<unsigned char>(c)] &= ~query_char & 0xff;
  for (char c : std::string_view("\"<>`")) t[static_cast<unsigned char>(c)] &= ~fragment_char & 0xff;
  for (unsigned c = 'a'; c <= 'z'; ++c) t[c] |= host_char;
  for (unsigned c = '0'; c <= '9'; ++c) t[c] |= host_char;
  t['-'] |= host_char;
  t['.'] |= host_char;
  t['_'] |= host_char;
  return t;
}

constexpr auto classes = make_classes();

bool has(char c, std::uint8_t flag) { return (classes[static_cast<unsigned char>(c)] & flag) != 0; }

// The port of a special scheme without "file", or -1.
int scheme_port(std::string_view scheme) {
  switch (scheme.size()) {
    case 2: return scheme == "ws" ? 80 : -1;
    case 3: return scheme == "wss" ? 443 : scheme == "ftp" ? 21 : -1;
    case 4: return scheme == "http" ? 80 : -1;
    case 5: return scheme == "https" ? 443 : -1;
    default: return -1;
  }
}

}  // namespace

std::optional<ParsedUrl> Serializer::simple(std::string_view in) {
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n && i < 6 && in[i] >= 'a' && in[i] <= 'z') ++i;
  const std::size_t scheme_end = i;
  const int default_port = scheme_port(in.substr(0, scheme_end));
  if (default_port < 0 || scheme_end + 3 > n || in[scheme_end] != ':' || in[scheme_end + 1] != '/' ||
      in[scheme_end + 2] != '/') {
    return std::nullopt;
  }

  const std::size_t host_start = scheme_end + 3;
  i = host_start;
  while (i < n && has(in[i], host_char)) ++i;
  const std::size_t host_end = i;
  if (host_end == host_start) return std::nullopt;
  {
    // A last label that starts with a digit may be an IPv4 address.
    std::string_view host = in.substr(host_start, host_end - host_start);
    if (host.back() == '.') host.remove_suffix(1);
    const std::size_t dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (!last.empty() && last.front() >= '0' && last.front() <= '9') return std::nullopt;
  }

  std::optional<std::uint16_t> port;
  std::size_t port_end = host_end;  // where the port's text (with its ":") ends
  if (i < n && in[i] == ':') {
    ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    while (i < n && in[i] >= '0' && in[i] <= '9' && digits < 6) {
      value = value * 10 + static_cast<std::uint32_t>(in[i] - '0');
      ++i;
      ++digits;
    }
    // The port is kept as written, so it must be written canonically.
    if (digits > 5 || value > 65535 || (digits > 1 && in[host_end + 1] == '0')) return std::nullopt;
    if (digits > 0 && static_cast<int>(value) != default_port) port = static_cast<std::uint16_t>(value);
    port_end = i;
  }
  if (i < n && in[i] != '/' && in[i] != '?' && in[i] != '#') return std::nullopt;

  const std::size_t path_start = i;
  while (i < n) {
    if (has(in[i], path_char)) {
      ++i;
      continue;
    }
    const char c = in[i];
    if (c == '?' || c == '#') break;
    if (c == '/') {
      // "." and ".." segments need the full parser.
      if (i + 1 < n && in[i + 1] == '.') {
        const char after = i + 2 < n ? in[i + 2] : '/';
        if (after == '/' || after == '?' || after == '#') return std::nullopt;
        if (after == '.') {
          const char third = i + 3 < n ? in[i + 3] : '/';
          if (third == '/' || third == '?' || third == '#') return std::nullopt;
        }
      }
    } else if (c == '%') {
      // So do encoded dots ("%2e").
      if (i + 2 < n && in[i + 1] == '2' && (in[i + 2] == 'e' || in[i + 2] == 'E')) return std::nullopt;
    } else {
      return std::nullopt;
    }
    ++i;
  }
  const std::size_t path_end = i;
  std::optional<std::size_t> query_start;
  if (i < n && in[i] == '?') {
    query_start = i++;
    while (i < n && in[i] != '#') {
      if (!has(in[i], query_char)) return std::nullopt;
      ++i;
    }
  }
  std::optional<std::size_t> fragment_start;
  if (i < n && in[i] == '#') {
    fragment_start = i++;
    while (i < n) {
      if (!has(in[i], fragment_char)) return std::nullopt;
      ++i;
    }
  }

  // The text is the input, less a default port, with "/" for an empty path.
  ParsedUrl out;
  std::string& s = out.serialized_;
  const bool empty_path = path_end == path_start;
  const bool keep_port = port.has_value();
  s.reserve(n + 1);
  s.append(in.data(), host_end);
  if (keep_port) s.append(in.data() + host_end, port_end - host_end);
  const std::size_t new_path_start = s.size();
  if (empty_path) s.push_back('/');
  s.append(in.data() + path_start, n - path_start);
  const auto shift = static_cast<std::ptrdiff_t>(new_path_start) - static_cast<std::ptrdiff_t>(path_start) +
                     (empty_path ? 1 : 0);
  const auto moved = [shift](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(at) + shift);
  };
  out.scheme_end_ = static_cast<std::uint32_t>(scheme_end);
  out.user_name_end_ = out.host_start_ = static_cast<std::uint32_t>(host_start);
  out.host_end_ = static_cast<std::uint32_t>(host_end);
  out.path_start_ = static_cast<std::uint32_t>(new_path_start);
  if (query_start) out.query_start_ = moved(*query_start);
  if (fragment_start) out.fragment_start_ = moved(*fragment_start);
  out.port_ = port;
  out.host_kind_ = HostKind::domain;
  return out;
}

}  // namespace nuvra::url
