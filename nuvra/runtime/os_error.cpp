/*
 * Builds OsError values from a numeric OS code, pairing the code with the system's own text for
 * it: FormatMessageW converted to UTF-8 on Windows, strerror_r elsewhere. last_os_error reads the
 * calling thread's errno or GetLastError, so it must run before any other call changes that value.
 */
#include "nuvra/runtime/os_error.hpp"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#endif

namespace nuvra::runtime {

namespace {

#ifndef _WIN32
// strerror_r comes in two shapes (XSI returns an int, GNU a pointer); these pick the right one.
[[maybe_unused]] std::string strerror_result(int rc, const char* buffer) {
  // With the XSI form, a nonzero return means the buffer holds no message, so a fixed text is used
  // instead.
  return rc == 0 ? std::string(buffer) : std::string("Unknown error");
}
[[maybe_unused]] std::string strerror_result(const char* text, const char*) { return text; }
#endif

std::string system_message(int code) {
#ifdef _WIN32
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "OS Error " + std::to_string(code);
  // Trims any trailing carriage returns and line feeds from the system text before the conversion.
  DWORD end = length;
  while (end > 0 && (text[end - 1] == L'\r' || text[end - 1] == L'\n')) --end;
  std::string out;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(end), nullptr, 0, nullptr,
                                        nullptr);
  // If the UTF-8 conversion fails, the message is left empty.
  if (bytes > 0) {
    out.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(end), out.data(), bytes, nullptr, nullptr);
  }
  // FORMAT_MESSAGE_ALLOCATE_BUFFER made FormatMessageW allocate the text, so it must be released
  // with LocalFree.
  LocalFree(text);
  return out;
#else
  char buffer[256] = {};
  return strerror_result(strerror_r(code, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace

std::string OsError::debug() const {
  return message + " (os error " + std::to_string(code) + ")";
}

OsError os_error_from_code(int code) { return OsError{code, system_message(code)}; }

OsError last_os_error() {
#ifdef _WIN32
  return os_error_from_code(static_cast<int>(GetLastError()));
#else
  return os_error_from_code(errno);
#endif
}

}  // namespace nuvra::runtime
