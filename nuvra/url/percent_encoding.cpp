/*
 * Percent-encodes and decodes URL text. A 256-entry table, built at compile time, holds one flag
 * bit per EncodeSet for each byte. in_encode_set and the encoders test a byte by masking its entry
 * with the set's bit. The encoder copies runs of unencoded bytes in one append each and writes
 * "%XX" for the rest. The decoder leaves alone any "%" that is not followed by two hex digits.
 */
#include "nuvra/url/percent_encoding.hpp"

#include <array>

namespace nuvra::url {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::uint8_t bit(EncodeSet set) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(set));
}

// One byte of flags per input byte, a bit per set.
constexpr std::array<std::uint8_t, 256> make_sets() {
  struct Addition {
    EncodeSet set;
    std::string_view bytes;
  };
  constexpr Addition additions[] = {
      {EncodeSet::fragment, " \"<>`"},
      {EncodeSet::query, " \"#<>"},
      {EncodeSet::special_query, " \"#<>'"},
      {EncodeSet::path, " \"#<>?^`{}"},
      {EncodeSet::userinfo, " \"#<>?^`{}/:;=@[\\]|"},
      {EncodeSet::component, " \"#<>?^`{}/:;=@[\\]|$%&+,"},
  };
  std::array<std::uint8_t, 256> table{};
  // There are seven sets, so 0x7f sets bits 0 to 6: controls below 0x20, 0x7f itself and every
  // byte from 0x80 are in all of them.
  constexpr std::uint8_t all = 0x7f;
  for (unsigned c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7e) table[c] = all;
  }
  // Each list names every non-control byte of its set, so OR-ing in only that set's own bit is
  // enough: '#' gets query, special_query, path, userinfo and component, but not fragment.
  for (const auto& a : additions) {
    for (char c : a.bytes) table[static_cast<unsigned char>(c)] |= bit(a.set);
  }
  return table;
}

constexpr auto sets = make_sets();
constexpr char hex_digits[] = "0123456789ABCDEF";

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) { return (sets[c] & bit(set)) != 0; }

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const std::uint8_t mask = bit(set);
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if ((sets[c] & mask) == 0) continue;
    // Flushes the bytes since the last encoded one, then writes the escape: a space is 0x20,
    // giving "%20", so "a b" in query becomes "a%20b".
    out.append(input.data() + run, i - run);
    const char triple[3] = {'%', hex_digits[c >> 4], hex_digits[c & 0xf]};
    out.append(triple, 3);
    run = i + 1;
  }
  out.append(input.data() + run, input.size() - run);
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Both digits must lie inside the input: a trailing "%4" and "%zz" are copied through byte by
    // byte, while "%41" becomes "A" and the loop skips both digits.
    if (input[i] == '%' && i + 2 < input.size()) {
      int hi = hex_value(input[i + 1]);
      int lo = hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace nuvra::url
