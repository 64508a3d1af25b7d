/*
 * Parses and serializes the URL Standard's IPv4 and IPv6 hosts as plain numbers: a 32-bit value
 * for IPv4 and eight 16-bit pieces for IPv6. ends_in_a_number decides whether a domain must go
 * through parse_ipv4. Both parsers return nothing on any failure. The serializers append to `out`
 * without clearing it.
 */
#include "nuvra/url/ip_address.hpp"

namespace nuvra::url {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a non-hex character, which the callers use both as a stop signal and as a failure.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number above 2^32 - 1 fails the parse anyway; saturate rather than overflow.
constexpr std::uint64_t too_big = std::uint64_t{1} << 33;

// The IPv4 number parser: nothing on failure, else the value (saturated at too_big).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // A "0x" prefix gives hex and a leading 0 gives octal, so "010" is 8. A lone "0" stays decimal,
  // and a bare "0x" has no digits left and gives 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    // A digit beyond the radix fails, so "08" and "1a" fail.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // After saturation the next step is at most 2^33 times 16 plus 15, far inside 64 bits.
    if (value > too_big) value = too_big;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  std::string_view last = domain;
  if (!last.empty() && last.back() == '.') {
    // A single "." is one empty part, not a number.
    if (last.size() == 1) return false;  // one part, and it is empty
    last.remove_suffix(1);
  }
  if (const auto dot = last.rfind('.'); dot != std::string_view::npos) last.remove_prefix(dot + 1);
  // Decimal, octal and hex numbers all start with a digit.
  if (last.empty() || !is_digit(last.front())) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  // A decimal label counts whatever its size; parse_ipv4 rejects it later if it is too large.
  if (all_digits) return true;
  // Other labels count only when they parse as octal or hex: "0x1f" does, while "1a" does not.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::uint64_t numbers[4] = {};
  std::size_t count = 0;
  // Only one trailing dot is dropped, so "1.2.3.4.." keeps an empty last part and fails.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Checked before parsing the next part, so a fifth part fails even when every part is a valid
    // number.
    if (count == 4) return std::nullopt;  // more than four parts
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Every part but the last is one byte.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills the remaining bytes: with 1 part it must be below 2^32, and with 4 parts
  // below 256.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> char { return i < n ? input[i] : '\0'; };
  const auto eof = [&] { return p >= n; };

  // A leading colon is accepted only as "::". That sets compress to piece 1, the point where the
  // zero run will be inserted.
  if (at(p) == ':' && !eof()) {
    if (at(p + 1) != ':' || p + 1 >= n) return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (!eof()) {
    if (piece_index == 8) return std::nullopt;
    // A second "::" fails. A lone colon here means an empty piece after a separator, which marks
    // the compression point.
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits; a fifth reaches the check below and fails.
    while (length < 4 && !eof() && hex_value(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    // A dot means the digits just read begin a dotted IPv4 tail, so the position rewinds to
    // reparse them as decimal.
    if (!eof() && input[p] == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      // The IPv4 tail needs two free pieces.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof() || !is_digit(input[p])) return std::nullopt;
        while (!eof() && is_digit(input[p])) {
          const auto number = static_cast<unsigned>(input[p] - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && input[p] == ':') {
      ++p;
      // A trailing single colon fails.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // The pieces after the compression point move to the end, and the zeros stay between. For
  // "1::2", the array [1,2,0,...] becomes [1,0,0,0,0,0,0,2].
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void serialize_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned byte = (address >> shift) & 0xff;
    if (byte >= 100) out.push_back(static_cast<char>('0' + byte / 100));
    if (byte >= 10) out.push_back(static_cast<char>('0' + byte / 10 % 10));
    out.push_back(static_cast<char>('0' + byte % 10));
    if (shift != 0) out.push_back('.');
  }
}

void serialize_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written "::".
  std::size_t best_start = 8;
  // Starting at 1 means only a run of two or more zeros can win, and the strict comparison keeps
  // the first of equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After a piece its ":" is already written, so one more colon makes "::". At the start both
      // colons are needed. An all-zero address gives just "::".
      out.append(i == 0 ? "::" : ":");
      i += best_length - 1;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xf;
      // Leading zero digits are skipped, but the last digit is always written, so a zero piece
      // prints "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(digits[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
}

}  // namespace nuvra::url
