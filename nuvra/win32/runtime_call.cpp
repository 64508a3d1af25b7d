/*
 * Turns failed HRESULTs into text, either as a WebviewCreation ShellError during set-up or as a
 * flushed stderr line afterwards. It also copies runtime-owned wide strings to narrow text and
 * frees them.
 */
#include "nuvra/win32/runtime_call.hpp"

#include <objbase.h>

#include <cstdio>

#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {

std::string hresult_text(const char* what, HRESULT hr) {
  char code[16];
  // Casting to unsigned long prints a negative HRESULT as its eight-digit bit pattern.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " failed: HRESULT " + code;
}

tl::unexpected<app::ShellError> failure(const char* what, HRESULT hr) {
  return tl::unexpected(
      app::ShellError(app::ShellError::Kind::WebviewCreation, hresult_text(what, hr)));
}

void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string take(LPWSTR text) {
  // A null pointer gives an empty string, and nothing is freed.
  std::string out = text == nullptr ? std::string() : narrow(text);
  if (text != nullptr) CoTaskMemFree(text);
  return out;
}

}  // namespace nuvra::win32
