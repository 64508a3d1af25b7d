/*
 * Loads WebView2Loader.dll by name from the application folder or System32 only, and resolves its
 * two exports into a WebViewLoader that owns the module handle. The first failing step returns an
 * error naming that step, and the loader is then destroyed, which frees a module already loaded.
 * Moves hand the handle over and null the source, so only one object ever frees it.
 * installed_runtime_version asks the version export and frees the returned string with
 * CoTaskMemFree.
 */
#include "nuvra/win32/webview_loader.hpp"

#include <objbase.h>

#include <utility>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::win32 {
namespace {

app::ShellError load_error(const char* step) {
  return app::ShellError(app::ShellError::Kind::Runtime,
                         std::string(step) + ": " + runtime::last_os_error().debug());
}

template <typename Fn>
Fn resolve(HMODULE module, const char* name) {
  // GetProcAddress returns null for a missing export, and the cast keeps that null, which the
  // callers test for.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

WebViewLoader::WebViewLoader(WebViewLoader&& other) noexcept
    : module(std::exchange(other.module, nullptr)),
      create_environment_with_options(std::exchange(other.create_environment_with_options, nullptr)),
      get_available_browser_version_string(
          std::exchange(other.get_available_browser_version_string, nullptr)) {}

WebViewLoader& WebViewLoader::operator=(WebViewLoader&& other) noexcept {
  if (this != &other) {
    // The module this object already holds is freed before another one's is taken over;
    // self-assignment is skipped so it is not freed while still in use.
    if (module != nullptr) FreeLibrary(module);
    module = std::exchange(other.module, nullptr);
    create_environment_with_options = std::exchange(other.create_environment_with_options, nullptr);
    get_available_browser_version_string =
        std::exchange(other.get_available_browser_version_string, nullptr);
  }
  return *this;
}

WebViewLoader::~WebViewLoader() {
  if (module != nullptr) FreeLibrary(module);
}

tl::expected<WebViewLoader, app::ShellError> load_webview_loader() {
  WebViewLoader loader;
  loader.module = LoadLibraryExW(webview_loader_file, nullptr,
                                 LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (loader.module == nullptr) return tl::unexpected(load_error("loading WebView2Loader.dll"));
  loader.create_environment_with_options = resolve<CreateEnvironmentWithOptions>(
      loader.module, "CreateCoreWebView2EnvironmentWithOptions");
  if (loader.create_environment_with_options == nullptr) {
    return tl::unexpected(load_error("resolving CreateCoreWebView2EnvironmentWithOptions"));
  }
  loader.get_available_browser_version_string = resolve<GetAvailableBrowserVersionString>(
      loader.module, "GetAvailableCoreWebView2BrowserVersionString");
  if (loader.get_available_browser_version_string == nullptr) {
    return tl::unexpected(load_error("resolving GetAvailableCoreWebView2BrowserVersionString"));
  }
  return loader;
}

std::optional<std::wstring> installed_runtime_version(const WebViewLoader& loader) {
  if (loader.get_available_browser_version_string == nullptr) return std::nullopt;
  // What the query leaves behind on failure is not promised: start from null.
  LPWSTR version = nullptr;
  // A null folder asks about the installed runtime rather than one in a given folder.
  const HRESULT result = loader.get_available_browser_version_string(nullptr, &version);
  std::optional<std::wstring> out;
  // An empty version string counts as no runtime, just like a failure.
  if (SUCCEEDED(result) && version != nullptr && version[0] != L'\0') out = std::wstring(version);
  // The string is freed whenever one came back, even if the call failed or the string was empty.
  if (version != nullptr) CoTaskMemFree(version);
  return out;
}

}  // namespace nuvra::win32
