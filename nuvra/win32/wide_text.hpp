#pragma once
// UTF-8 <-> UTF-16 for the wide Windows calls.
#include <string>
#include <string_view>

namespace nuvra::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace nuvra::win32
