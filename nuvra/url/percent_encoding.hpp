#pragma once
// Percent-decoding and the percent-encode sets of the URL Standard.
#include <cstdint>
#include <string>
#include <string_view>

namespace nuvra::url {

// fragment and query extend c0_control; special_query and path extend query;
// userinfo extends path, and component extends userinfo.
enum class EncodeSet : std::uint8_t {
  c0_control,     // C0 controls and every byte above "~"
  fragment,       // c0_control + space " < > `
  query,          // c0_control + space " # < >
  special_query,  // query + '
  path,           // query + ? ^ ` { }
  userinfo,       // path + / : ; = @ [ \ ] |
  component,      // userinfo + $ % & + ,
};

// Whether the byte `c` is percent-encoded in `set`. Bytes of UTF-8 sequences
// (0x80 and above) are in every set.
[[nodiscard]] bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `input` to `out`, each byte in `set` written as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
[[nodiscard]] std::string percent_encode(std::string_view input, EncodeSet set);

// Replaces each "%XY" (two hex digits) by its byte; any other "%" stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace nuvra::url
