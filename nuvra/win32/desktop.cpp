/*
 * Wraps the Windows calls the shell's windows need: DPI awareness and window sizing, the app and
 * title-bar dark theme, icons from RGBA pixels, the web view's data folder, and the dialog for a
 * missing WebView2 runtime. Calls that older systems may lack are looked up by name at run time
 * through resolve. Each caller then falls back to an older call or does nothing. Lookups held in
 * function-local statics run once per process. request_dpi_awareness takes the resolved calls as
 * an argument instead of looking them up itself.
 */
#include "nuvra/win32/desktop.hpp"

#include <commctrl.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "nuvra/runtime/os_error.hpp"
#include "nuvra/win32/wide_text.hpp"

namespace nuvra::win32 {
namespace {

template <typename Fn>
Fn resolve(const wchar_t* module, const char* name) {
  // Uses the module if it is already loaded, otherwise loads it only from the system folder. The
  // result is null when either the module or the export is missing.
  HMODULE handle = GetModuleHandleW(module);
  if (handle == nullptr) handle = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

// Not in every SDK's headers: the values are the system's.
const auto per_monitor_aware_v2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
const auto per_monitor_aware = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3));
constexpr int process_per_monitor_dpi_aware = 2;
constexpr DWORD use_immersive_dark_mode = 20;

constexpr const wchar_t* download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

}  // namespace

DpiAwarenessCalls system_dpi_awareness_calls() {
  return DpiAwarenessCalls{
      resolve<DpiAwarenessCalls::SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext"),
      resolve<DpiAwarenessCalls::SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness"),
      resolve<DpiAwarenessCalls::SetAware>(L"user32.dll", "SetProcessDPIAware")};
}

void request_dpi_awareness(const DpiAwarenessCalls& calls) {
  // Each older call only where the newer one does not exist: a failure is not a reason to try
  // a cruder awareness.
  if (calls.set_context != nullptr) {
    if (!calls.set_context(per_monitor_aware_v2)) calls.set_context(per_monitor_aware);
  } else if (calls.set_awareness != nullptr) {
    calls.set_awareness(process_per_monitor_dpi_aware);
  } else if (calls.set_aware != nullptr) {
    calls.set_aware();
  }
}

UINT dpi_of(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  // When GetDpiForWindow is missing or returns 0, the window DC's horizontal DPI is used instead.
  // When even that is unavailable, the result is USER_DEFAULT_SCREEN_DPI (96).
  static const auto get = resolve<GetDpi>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr) {
    if (const UINT dpi = get(window); dpi != 0) return dpi;
  }
  HDC dc = GetDC(window);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc != nullptr) ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

SIZE outer_size(SIZE client, DWORD style, DWORD ex_style, UINT dpi) {
  using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = resolve<Adjust>(L"user32.dll", "AdjustWindowRectExForDpi");
  // Grows the client rectangle by the window frame at the given DPI, with FALSE meaning no menu
  // bar. Without AdjustWindowRectExForDpi, or when it fails, the older call measures at the system
  // DPI instead.
  RECT rect{0, 0, client.cx, client.cy};
  if (adjust == nullptr || !adjust(&rect, style, FALSE, ex_style, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

bool dark_app_theme() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  // With high contrast on, the answer is light whatever the registry says.
  if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0) {
    return false;
  }
  // light starts at 1, so a missing value or any read failure also means light; only an explicit 0
  // means dark.
  DWORD light = 1;
  DWORD size = sizeof(light);
  const LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0;
}

void apply_title_bar_theme(HWND window, bool dark) {
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto set = resolve<SetAttribute>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (set == nullptr) return;
  const BOOL value = dark ? TRUE : FALSE;
  set(window, use_immersive_dark_mode, &value, sizeof(value));
}

HICON icon_from_rgba(const assets::RgbaIcon& icon) {
  const auto rgba = icon.bytes();
  const std::size_t pixels = std::size_t{icon.width} * icon.height;
  // Rejects empty sizes and any byte count other than width × height × 4: a 16×16 icon needs
  // exactly 1024 bytes.
  if (icon.width == 0 || icon.height == 0 || rgba.size() != pixels * 4) return nullptr;

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  // The screen DC only supplies the format; the DIB section's memory, returned in bits, is what
  // the loop below fills.
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < pixels; ++i) {  // RGBA to BGRA
    out[4 * i + 0] = rgba[4 * i + 2];
    out[4 * i + 1] = rgba[4 * i + 1];
    out[4 * i + 2] = rgba[4 * i + 0];
    out[4 * i + 3] = rgba[4 * i + 3];
  }
  // The alpha channel decides; the mask only has to exist.
  const std::vector<std::uint8_t> mask_bits(((icon.width + 15) / 16) * 2 * icon.height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1,
                              mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON result = mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not the icon was
  // made; the caller owns the returned icon.
  DeleteObject(color);
  if (mask != nullptr) DeleteObject(mask);
  return result;
}

namespace {

bool is_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder and its missing parents, with the system's own calls: the cross toolchain's
// std::filesystem hands back C library error numbers, not the system's codes. The result is
// the system's error code of the step that failed (0: the folder exists).
DWORD create_folders(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  DWORD error = GetLastError();
  // For any failure other than a missing parent, the folder counts as made if a directory of that
  // name now exists; a file of that name returns the error.
  if (error != ERROR_PATH_NOT_FOUND) return is_directory(path) ? 0 : error;
  const auto cut = path.find_last_of(L"\\/");
  // No separator, or only a leading one, leaves no parent to create.
  if (cut == std::wstring::npos || cut == 0) return error;
  // Parents are created first, through the same function, and the first failing parent's error is
  // returned unchanged: for "C:\a\b" with "C:\a" missing, "C:\a" is made, then "C:\a\b".
  if (const DWORD parent = create_folders(path.substr(0, cut)); parent != 0) return parent;
  // Second attempt once the parents exist. A folder made by someone else in between still passes
  // the directory check.
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  error = GetLastError();
  return is_directory(path) ? 0 : error;
}

}  // namespace

tl::expected<std::optional<std::wstring>, app::ShellError> prepare_user_data_folder(
    std::string_view identifier) {
  PWSTR base = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &base);
  // Without a LocalAppData path the result is an empty optional, not an error; only a failure to
  // create the folder is an error.
  if (FAILED(found) || base == nullptr) {
    if (base != nullptr) CoTaskMemFree(base);
    return std::optional<std::wstring>();
  }
  // The identifier becomes one folder name directly under LocalAppData. The known-folder string is
  // freed with CoTaskMemFree on both paths.
  const std::wstring folder = std::wstring(base) + L"\\" + widen(identifier);
  CoTaskMemFree(base);
  if (const DWORD error = create_folders(folder); error != 0) {
    return tl::unexpected(app::ShellError(
        app::ShellError::Kind::Io,
        runtime::os_error_from_code(static_cast<int>(error)).debug()));
  }
  return std::optional<std::wstring>(folder);
}

void show_missing_runtime_dialog(HWND owner) {
  using ShowTaskDialog = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  // Loaded at run time: the program still starts where the common controls 6 are missing.
  const auto show = resolve<ShowTaskDialog>(L"comctl32.dll", "TaskDialogIndirect");
  if (show == nullptr) return;

  // The link's text and its target are the same page, so the click handler can compare the clicked
  // address with download_page.
  const std::wstring content =
      std::wstring(L"Could not find the WebView2 Runtime.\n\n"
                   L"Make sure it is installed or download it from <A HREF=\"") +
      download_page + L"\">" + download_page +
      L"</A>\n\n"
      L"You may have it installed on another user account, but it is not available for this one.";

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = owner;
  config.dwFlags = TDF_ENABLE_HYPERLINKS;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = [](HWND dialog, UINT notification, WPARAM, LPARAM lparam,
                         LONG_PTR) -> HRESULT {
    // Only the dialog's own link is ever opened.
    if (notification == TDN_HYPERLINK_CLICKED &&
        std::wstring_view(reinterpret_cast<LPCWSTR>(lparam)) == download_page) {
      ShellExecuteW(dialog, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr,
                    SW_SHOWNORMAL);
    }
    return S_OK;
  };
  // TaskDialogIndirect blocks until the dialog closes; no result is needed, so all three out
  // pointers are null.
  show(&config, nullptr, nullptr, nullptr);
}

}  // namespace nuvra::win32
