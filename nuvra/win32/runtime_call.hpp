#pragma once
// What the web-view runtime's calls give back: failures as text, and the strings it hands out.
#include <windows.h>

#include <string>

#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"

namespace nuvra::win32 {

// "what failed: HRESULT 0x80004005"
std::string hresult_text(const char* what, HRESULT hr);

// A failed step of the web view's set-up.
tl::unexpected<app::ShellError> failure(const char* what, HRESULT hr);

// Failures once the web view runs have no caller to go back to: one line on standard error.
void report(const std::string& line);

// A string the runtime handed out, freed.
std::string take(LPWSTR text);

}  // namespace nuvra::win32
