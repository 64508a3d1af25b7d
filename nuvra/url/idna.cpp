#include "nuvra/url/idna.hpp"

#include "nuvra/url/uidna_api.hpp"

#include <climits>
#include <cstdint>

#include "nuvra/url/utf8.hpp"

namespace nuvra::url {
namespace {

// CheckHyphens=false, CheckBidi=true, CheckJoiners=true, UseSTD3ASCIIRules=false,
// Transitional_Processing=false, VerifyDnsLength=false.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* idna = uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// ICU reports these whatever the options; with CheckHyphens and VerifyDnsLength
// off they are not errors.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                                         UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4;

// Mappings that UTS 46 changed with Unicode 15.1, after the ICU of Debian 12
// (Unicode 15.0): upper-case letters whose lower case was already valid, five
// CJK compatibility ideographs with corrected decompositions, and default
// ignorables that are now ignored rather than disallowed. Applying them first
// gives the newer table's result, and is a no-op with an ICU that has it.
struct Remap {
  char32_t first;
  char32_t last;
  char32_t to;  // 0: ignored; otherwise the target of `first`, the range shifted alike
};
constexpr Remap remaps[] = {
    {0x04C0, 0x04C0, 0x04CF},  {0x10A0, 0x10C5, 0x2D00},  {0x10C7, 0x10C7, 0x2D27},
    {0x10CD, 0x10CD, 0x2D2D},  {0x115F, 0x1160, 0},       {0x17B4, 0x17B5, 0},
    {0x180E, 0x180E, 0},       {0x1E9E, 0x1E9E, 0x00DF},  {0x206A, 0x206F, 0},
    {0x2132, 0x2132, 0x214E},  {0x2183, 0x2183, 0x2184},  {0x3164, 0x3164, 0},
    {0xFFA0, 0xFFA0, 0},       {0x1D173, 0x1D17A, 0},     {0x2F868, 0x2F868, 0x36FC},
    {0x2F874, 0x2F874, 0x5F53}, {0x2F91F, 0x2F91F, 0x243AB}, {0x2F95F, 0x2F95F, 0x7AEE},
    {0x2F9BF, 0x2F9BF, 0x45D7},
};

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// UTF-8 (ill-formed sequences as U+FFFD, which fails later) to UTF-16, remapped.
std::u16string to_utf16_remapped(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : replace_invalid_utf8(text);
  std::u16string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto b0 = static_cast<unsigned char>(valid[i]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    i += length;
    bool ignored = false;
    for (const auto& r : remaps) {
      if (cp >= r.first && cp <= r.last) {
        ignored = r.to == 0;
        cp = r.to + (cp - r.first);
        break;
      }
    }
    if (!ignored) append_utf16(out, cp);
  }
  return out;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool uts46_unavailable_for(std::string_view domain) { return !is_ascii(domain) && uts46() == nullptr; }

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  if (is_ascii(domain)) {
    std::string out(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (out.empty()) return std::nullopt;
    return out;
  }
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > INT_MAX / 8) return std::nullopt;
  const std::u16string input = to_utf16_remapped(domain);
  std::u16string output(input.size() * 4 + 64, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII(idna, input.data(), static_cast<int32_t>(input.size()),
                                             output.data(), static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
      const char16_t unit = output[static_cast<std::size_t>(i)];
      if (unit >= 0x80) return std::nullopt;
      out.push_back(static_cast<char>(unit));
    }
    if (out.empty()) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace nuvra::url
