#pragma once
// The part of ICU's stable C API (uidna.h, utypes.h) that UTS 46 processing needs. Linux links
// ICU; Windows has no ICU headers or import library for its own icu.dll, so there the same
// declarations are written out and the functions resolved from the system's icu.dll when first
// used (see icu_system.cpp).
#ifndef _WIN32
#include <unicode/uidna.h>
#else
#include <cstdint>

namespace nuvra::url::icu {

using UChar = char16_t;
using UBool = std::int8_t;

enum UErrorCode : std::int32_t {
  U_ZERO_ERROR = 0,
  U_ILLEGAL_ARGUMENT_ERROR = 1,
  U_MISSING_RESOURCE_ERROR = 2,
  U_BUFFER_OVERFLOW_ERROR = 15,
  U_UNSUPPORTED_ERROR = 16,
};
constexpr bool U_SUCCESS(UErrorCode code) { return code <= U_ZERO_ERROR; }
constexpr bool U_FAILURE(UErrorCode code) { return code > U_ZERO_ERROR; }

struct UIDNA;

struct UIDNAInfo {
  std::int16_t size;
  UBool isTransitionalDifferent;
  UBool reservedB3;
  std::uint32_t errors;
  std::int32_t reservedI2;
  std::int32_t reservedI3;
};
#define UIDNA_INFO_INITIALIZER \
  { static_cast<std::int16_t>(sizeof(::nuvra::url::icu::UIDNAInfo)), 0, 0, 0, 0, 0 }

enum : std::uint32_t {
  UIDNA_DEFAULT = 0,
  UIDNA_USE_STD3_RULES = 2,
  UIDNA_CHECK_BIDI = 4,
  UIDNA_CHECK_CONTEXTJ = 8,
  UIDNA_NONTRANSITIONAL_TO_ASCII = 0x10,
  UIDNA_NONTRANSITIONAL_TO_UNICODE = 0x20,
  UIDNA_CHECK_CONTEXTO = 0x40,
};

enum : std::uint32_t {
  UIDNA_ERROR_EMPTY_LABEL = 1,
  UIDNA_ERROR_LABEL_TOO_LONG = 2,
  UIDNA_ERROR_DOMAIN_NAME_TOO_LONG = 4,
  UIDNA_ERROR_LEADING_HYPHEN = 8,
  UIDNA_ERROR_TRAILING_HYPHEN = 0x10,
  UIDNA_ERROR_HYPHEN_3_4 = 0x20,
  UIDNA_ERROR_LEADING_COMBINING_MARK = 0x40,
  UIDNA_ERROR_DISALLOWED = 0x80,
  UIDNA_ERROR_PUNYCODE = 0x100,
  UIDNA_ERROR_LABEL_HAS_DOT = 0x200,
  UIDNA_ERROR_INVALID_ACE_LABEL = 0x400,
  UIDNA_ERROR_BIDI = 0x800,
  UIDNA_ERROR_CONTEXTJ = 0x1000,
  UIDNA_ERROR_CONTEXTO_PUNCTUATION = 0x2000,
  UIDNA_ERROR_CONTEXTO_DIGITS = 0x4000,
};

// Without icu.dll both fail with U_MISSING_RESOURCE_ERROR.
UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* status);
std::int32_t uidna_nameToASCII(const UIDNA* idna, const UChar* name, std::int32_t length,
                               UChar* dest, std::int32_t capacity, UIDNAInfo* info,
                               UErrorCode* status);

}  // namespace nuvra::url::icu

using namespace nuvra::url::icu;  // NOLINT: the names read as ICU's own, as on Linux
#endif
