#pragma once
// The web-view runtime's loader DLL, loaded at run time from the program's folder or the system
// folder (never the current folder or PATH), with its two exports.
#include <windows.h>

#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "nuvra/app/shell_error.hpp"

namespace nuvra::win32 {

// Defined by the binding's interface declarations, in this namespace.
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_executable_folder, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created_handler);
using GetAvailableBrowserVersionString = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_executable_folder, LPWSTR* version_info);

inline constexpr const wchar_t* webview_loader_file = L"WebView2Loader.dll";

// Owns the module; the export pointers are valid while it lives.
struct WebViewLoader {
  HMODULE module = nullptr;
  CreateEnvironmentWithOptions create_environment_with_options = nullptr;
  GetAvailableBrowserVersionString get_available_browser_version_string = nullptr;

  WebViewLoader() = default;
  WebViewLoader(WebViewLoader&& other) noexcept;
  WebViewLoader& operator=(WebViewLoader&& other) noexcept;
  WebViewLoader(const WebViewLoader&) = delete;
  WebViewLoader& operator=(const WebViewLoader&) = delete;
  ~WebViewLoader();
};

// Errors name the failing step and carry the Windows error code.
tl::expected<WebViewLoader, app::ShellError> load_webview_loader();

// The runtime's version text; nothing when the query fails or answers null or an empty text.
std::optional<std::wstring> installed_runtime_version(const WebViewLoader& loader);

}  // namespace nuvra::win32
