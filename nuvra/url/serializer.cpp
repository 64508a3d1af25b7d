// The URL serialiser: writes a URL record out as one text and records where each part lies.
#include <charconv>
#include <limits>

#include "nuvra/url/url_record.hpp"

namespace nuvra::url {

tl::expected<ParsedUrl, ParseError> Serializer::serialize(const UrlRecord& url) {
  const bool has_host = url.host_kind != HostKind::none;
  const bool credentials = !url.username.empty() || !url.password.empty();
  // A path list starting with an empty segment would read back as a host.
  const bool dot_prefix = !has_host && !url.opaque_path && url.path.size() > 1 && url.path[1] == '/';
  // A uint16_t port has at most five digits, so eight chars always hold it; to_chars writes no
  // terminator, so the length comes from its end pointer.
  char port_digits[8];
  std::size_t port_length = 0;
  if (url.port) {
    port_length = static_cast<std::size_t>(std::to_chars(port_digits, port_digits + sizeof port_digits, *url.port).ptr - port_digits);
  }

  // Counts the output exactly as the steps below write it, so the size is checked before anything
  // is built: every offset is stored as a std::uint32_t, and a text whose size reaches that type's
  // maximum is refused with an overflow error.
  std::size_t size = url.scheme.size() + 1;
  if (has_host) {
    size += 2 + url.host.size();
    if (credentials) size += url.username.size() + 1 + (url.password.empty() ? 0 : url.password.size() + 1);
    if (url.port) size += 1 + port_length;
  } else if (dot_prefix) {
    size += 2;
  }
  size += url.path.size();
  if (url.has_query) size += 1 + url.query.size();
  if (url.has_fragment) size += 1 + url.fragment.size();
  if (size > std::numeric_limits<std::uint32_t>::max() - 1) return tl::unexpected(ParseError{ParseErrorKind::overflow});

  ParsedUrl out;
  std::string& s = out.serialized_;
  s.reserve(size);
  const auto here = [&s] { return static_cast<std::uint32_t>(s.size()); };
  s.append(url.scheme);
  out.scheme_end_ = here();
  s.push_back(':');
  out.host_kind_ = url.host_kind;
  if (has_host) {
    s.append("//");
    // The username is written even when empty. '@' follows only when there are credentials, and
    // ':' only before a non-empty password, so username "u" with no password gives "u@".
    s.append(url.username);
    out.user_name_end_ = here();
    if (credentials) {
      if (!url.password.empty()) {
        s.push_back(':');
        s.append(url.password);
      }
      s.push_back('@');
    }
    out.host_start_ = here();
    s.append(url.host);
    out.host_end_ = here();
    if (url.port) {
      s.push_back(':');
      s.append(port_digits, port_length);
      out.port_ = url.port;
    }
  } else {
    // Without a host, the user, host-start and host-end offsets all sit just after ':'. With
    // scheme "web" and path "//x", the "/." gives "web:/.//x" with path_start_ 6, just after the
    // "/.".
    out.user_name_end_ = out.host_start_ = out.host_end_ = here();
    if (dot_prefix) s.append("/.");
  }
  out.path_start_ = here();
  s.append(url.path);
  if (url.has_query) {
    // The query and fragment offsets point at their '?' and '#', just as scheme_end_ points at the
    // ':'.
    out.query_start_ = here();
    s.push_back('?');
    s.append(url.query);
  }
  if (url.has_fragment) {
    out.fragment_start_ = here();
    s.push_back('#');
    s.append(url.fragment);
  }
  return out;
}

}  // namespace nuvra::url
