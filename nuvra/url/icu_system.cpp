// ICU's UTS 46 functions from the system's icu.dll (Windows 10 1903 and later), resolved when
// first used. The exports carry no version suffix there.
#include <optional>

#include "nuvra/runtime/system_library.hpp"
#include "nuvra/url/uidna_api.hpp"

namespace nuvra::url::icu {
namespace {

using OpenUts46 = UIDNA* (*)(std::uint32_t, UErrorCode*);
using NameToAscii = std::int32_t (*)(const UIDNA*, const UChar*, std::int32_t, UChar*,
                                     std::int32_t, UIDNAInfo*, UErrorCode*);

// The library is kept here so the two function pointers taken from it stay valid for the life of
// the process.
struct Icu {
  std::optional<runtime::SystemLibrary> library;
  OpenUts46 open = nullptr;
  NameToAscii to_ascii = nullptr;
};

const Icu& icu() {
  // A function-local static is initialized once, even with concurrent first calls. When icu.dll
  // cannot be opened, both pointers stay null.
  static const Icu instance = [] {
    Icu loaded;
    loaded.library = runtime::SystemLibrary::open(L"icu.dll");
    if (loaded.library) {
      loaded.open = reinterpret_cast<OpenUts46>(loaded.library->symbol("uidna_openUTS46"));
      loaded.to_ascii = reinterpret_cast<NameToAscii>(loaded.library->symbol("uidna_nameToASCII"));
    }
    return loaded;
  }();
  return instance;
}

}  // namespace

UIDNA* uidna_openUTS46(std::uint32_t options, UErrorCode* status) {
  const Icu& loaded = icu();
  // Both exports are required, since an opened UTS 46 object is of no use without nameToASCII.
  // Reporting U_MISSING_RESOURCE_ERROR lets callers that test U_SUCCESS treat a missing library
  // like any other failure.
  if (loaded.open == nullptr || loaded.to_ascii == nullptr) {
    *status = U_MISSING_RESOURCE_ERROR;
    return nullptr;
  }
  return loaded.open(options, status);
}

std::int32_t uidna_nameToASCII(const UIDNA* idna, const UChar* name, std::int32_t length,
                               UChar* dest, std::int32_t capacity, UIDNAInfo* info,
                               UErrorCode* status) {
  const Icu& loaded = icu();
  // Checked separately, so this wrapper cannot call a missing export even if it is reached without
  // uidna_openUTS46.
  if (loaded.to_ascii == nullptr) {
    *status = U_MISSING_RESOURCE_ERROR;
    return 0;
  }
  return loaded.to_ascii(idna, name, length, dest, capacity, info, status);
}

}  // namespace nuvra::url::icu
