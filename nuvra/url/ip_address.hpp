#pragma once
// The IPv4 and IPv6 parsers and serialisers of the URL Standard's host parser.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label (a trailing empty label ignored) is a number,
// which makes the whole domain an IPv4 address or a failure.
[[nodiscard]] bool ends_in_a_number(std::string_view domain);

// Up to four dot-separated numbers in decimal, octal ("0" prefix) or hex
// ("0x" prefix), the last filling the remaining bytes. Nothing on failure.
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input);

// The text between the brackets. Nothing on failure.
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input);

void serialize_ipv4(std::string& out, std::uint32_t address);
// Canonical form (RFC 5952 style), without brackets.
void serialize_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace nuvra::url
