// A stand-in for the system's icu.dll, copied into the prefix's system folder by the test that
// needs it. It checks what the caller hands it and answers in a way no real ICU would: every
// non-ASCII unit becomes "x", and U+2620 is disallowed. Test tree only.
#include <cstdint>

namespace {

struct Uidna {
  std::uint32_t options;
};
Uidna instance;

struct Info {
  std::int16_t size;
  std::int8_t transitional_different;
  std::int8_t reserved;
  std::uint32_t errors;
  std::int32_t reserved2;
  std::int32_t reserved3;
};

constexpr std::int32_t illegal_argument = 1;
constexpr std::int32_t buffer_overflow = 15;
constexpr std::uint32_t disallowed = 0x80;
// CheckBidi, CheckContextJ, nontransitional ToASCII: what the URL Standard asks of UTS 46.
constexpr std::uint32_t expected_options = 0x4 | 0x8 | 0x10;

}  // namespace

extern "C" {

__declspec(dllexport) void* uidna_openUTS46(std::uint32_t options, std::int32_t* status) {
  if (options != expected_options) {
    *status = illegal_argument;
    return nullptr;
  }
  instance.options = options;
  return &instance;
}

__declspec(dllexport) std::int32_t uidna_nameToASCII(const void* idna, const char16_t* name,
                                                     std::int32_t length, char16_t* dest,
                                                     std::int32_t capacity, Info* info,
                                                     std::int32_t* status) {
  if (idna != &instance || info == nullptr || info->size != sizeof(Info)) {
    *status = illegal_argument;
    return 0;
  }
  if (capacity < length) {
    *status = buffer_overflow;
    return length;
  }
  for (std::int32_t i = 0; i < length; ++i) {
    if (name[i] == u'\u2620') info->errors |= disallowed;
    dest[i] = name[i] < 0x80 ? name[i] : u'x';
  }
  return length;
}

}  // extern "C"
