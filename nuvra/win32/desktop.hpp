#pragma once
// What the window takes from the desktop: DPI awareness and scale, the app theme, the icon, the
// user-data folder, and the dialog for a missing web-view runtime.
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"
#include "nuvra/assets/rgba_icon.hpp"

namespace nuvra::win32 {

// The process-wide DPI-awareness calls of the system; a null member is a call it lacks.
struct DpiAwarenessCalls {
  using SetContext = BOOL(WINAPI*)(HANDLE);  // SetProcessDpiAwarenessContext
  using SetAwareness = HRESULT(WINAPI*)(int);  // shcore's SetProcessDpiAwareness
  using SetAware = BOOL(WINAPI*)();  // SetProcessDPIAware
  SetContext set_context = nullptr;
  SetAwareness set_awareness = nullptr;
  SetAware set_aware = nullptr;
};
DpiAwarenessCalls system_dpi_awareness_calls();

// Per-monitor V2, and V1 if that fails; where that call does not exist, shcore's per-monitor
// awareness; where that does not exist either, system awareness. No failure is fatal.
void request_dpi_awareness(const DpiAwarenessCalls& calls);

// The window's DPI (96 when the system cannot tell).
UINT dpi_of(HWND window);

// The outer size of a window whose client area is `client` physical pixels at `dpi`.
SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi);

// Dark unless the user's apps are light or high contrast is on.
bool dark_app_theme();
// Asks the desktop window manager for a dark or a light title bar.
void apply_title_bar_theme(HWND window, bool dark);

// A 32-bit icon from RGBA rows; null when the table does not match its size.
HICON icon_from_rgba(const assets::RgbaIcon& icon);

// <local application data>\<identifier>, created with its parents; nothing when the known
// folder cannot be found. Creating it fails as the platform's input/output error.
tl::expected<std::optional<std::wstring>, app::ShellError> prepare_user_data_folder(
    std::string_view identifier);

// The task dialog of a missing runtime; returns when the user has closed it.
void show_missing_runtime_dialog(HWND owner);

}  // namespace nuvra::win32
