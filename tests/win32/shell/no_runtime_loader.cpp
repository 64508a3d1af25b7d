// A stand-in WebView2Loader.dll whose runtime is missing: the version query answers as
// NUVRA_STANDIN_VERSION says ("fail": the documented "no runtime" error; "null": success with no
// text; "empty": success with ""). With NUVRA_STANDIN_LOG it writes there the browser folder
// variable the query sees. Test tree only; never shipped.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, void*, void*) {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR, LPWSTR* version) {
  if (const char* log = std::getenv("NUVRA_STANDIN_LOG")) {
    if (std::FILE* f = std::fopen(log, "a")) {
      const char* folder = std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
      std::fprintf(f, "browser folder: %s\n", folder != nullptr ? folder : "(unset)");
      std::fclose(f);
    }
  }
  const char* mode = std::getenv("NUVRA_STANDIN_VERSION");
  if (mode != nullptr && std::strcmp(mode, "null") == 0) {
    *version = nullptr;
    return S_OK;
  }
  if (mode != nullptr && std::strcmp(mode, "empty") == 0) {
    *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof(wchar_t)));
    (*version)[0] = L'\0';
    return S_OK;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // extern "C"
