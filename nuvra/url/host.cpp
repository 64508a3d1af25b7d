/*
 * Implements the URL Standard's host parser. Bracketed input is parsed as IPv6, and non-special
 * URLs take the opaque path of forbidden-character checks and C0 percent-encoding. Other input is
 * a domain. A domain with no upper case, %, or non-ASCII bytes is copied as is; anything else is
 * percent-decoded and passed to IDNA. Both domain routes end in the IPv4 check when the last label
 * is a number. Every success overwrites `out`; every failure returns a ParseErrorKind.
 */
#include "nuvra/url/host.hpp"

#include <array>

#include "nuvra/url/idna.hpp"
#include "nuvra/url/ip_address.hpp"
#include "nuvra/url/percent_encoding.hpp"

namespace nuvra::url {
namespace {

// Bit flags, so one table entry can carry several of them and a whole host can be tested with one
// OR of its entries.
enum : std::uint8_t { forbidden_host = 1, forbidden_domain = 2, needs_work = 4 };

// forbidden_host: NUL, tab, LF, CR, space # / : < > ? @ [ \ ] ^ |
// forbidden_domain: those, C0 controls, % and DEL.
// needs_work: what keeps a domain off the fast path (upper case, %, non-ASCII).
constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> table{};
  // The explicit length keeps the leading NUL in the view; a view built from the pointer alone
  // would be empty.
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) {
    table[static_cast<unsigned char>(c)] |= forbidden_host | forbidden_domain;
  }
  for (unsigned c = 0; c < 0x20; ++c) table[c] |= forbidden_domain;
  table['%'] |= forbidden_domain | needs_work;
  table[0x7f] |= forbidden_domain;
  for (unsigned c = 'A'; c <= 'Z'; ++c) table[c] |= needs_work;
  for (unsigned c = 0x80; c < 0x100; ++c) table[c] |= needs_work;
  return table;
}

constexpr auto classes = make_classes();

bool contains(std::string_view text, std::uint8_t flag) {
  for (char c : text) {
    if ((classes[static_cast<unsigned char>(c)] & flag) != 0) return true;
  }
  return false;
}

ParseError error(ParseErrorKind kind) { return ParseError{kind}; }

// Opaque hosts only reject forbidden host code points; other bytes, non-ASCII included, are kept
// with C0 controls percent-encoded, and an empty input gives HostKind::empty.
tl::expected<HostKind, ParseError> parse_opaque_host(std::string_view input, std::string& out) {
  if (contains(input, forbidden_host)) return tl::unexpected(error(ParseErrorKind::invalid_domain_character));
  out.clear();
  percent_encode_append(out, input, EncodeSet::c0_control);
  return out.empty() ? HostKind::empty : HostKind::opaque;
}

tl::expected<HostKind, ParseError> finish_domain(std::string& out) {
  if (contains(out, forbidden_domain)) return tl::unexpected(error(ParseErrorKind::invalid_domain_character));
  if (!ends_in_a_number(out)) return HostKind::domain;
  const auto ipv4 = parse_ipv4(out);
  if (!ipv4) return tl::unexpected(error(ParseErrorKind::invalid_ipv4_address));
  out.clear();
  serialize_ipv4(out, *ipv4);
  return HostKind::ipv4;
}

}  // namespace

tl::expected<HostKind, ParseError> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  // Brackets mean IPv6 whether or not the host is opaque; the brackets are stripped for parsing
  // and written back around the serialization.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) {
      return tl::unexpected(error(ParseErrorKind::invalid_ipv6_address));
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return tl::unexpected(error(ParseErrorKind::invalid_ipv6_address));
    out.assign(1, '[');
    serialize_ipv6(out, *address);
    out.push_back(']');
    return HostKind::ipv6;
  }
  if (is_opaque) return parse_opaque_host(input, out);
  if (input.empty()) return tl::unexpected(error(ParseErrorKind::empty_host));
  // One pass collects every class that occurs, so the choice of route needs no second scan.
  std::uint8_t seen = 0;
  for (char c : input) seen |= classes[static_cast<unsigned char>(c)];
  // Without upper case, % or non-ASCII, domain-to-ASCII would only lower-case, which changes
  // nothing, so the input is copied instead of going through IDNA.
  if ((seen & needs_work) == 0) {
    if ((seen & forbidden_domain) != 0) return tl::unexpected(error(ParseErrorKind::invalid_domain_character));
    out.assign(input);
    if (!ends_in_a_number(out)) return HostKind::domain;
    return finish_domain(out);
  }
  // Percent-decoding comes first, so an encoded byte is mapped and checked like a written one.
  const std::string decoded = percent_decode(input);
  const auto ascii = domain_to_ascii(decoded);
  if (!ascii) {
    // idna_unavailable means the system could not run UTS 46; idna_error means the domain itself
    // was rejected.
    return tl::unexpected(error(uts46_unavailable_for(decoded) ? ParseErrorKind::idna_unavailable
                                                                : ParseErrorKind::idna_error));
  }
  out = *ascii;
  return finish_domain(out);
}

}  // namespace nuvra::url
