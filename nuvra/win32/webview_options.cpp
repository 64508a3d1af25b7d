/*
 * Supplies the options object the runtime reads when it creates its environment: a COM class
 * holding four values, seeded with fixed browser arguments, the user's interface language, a
 * pinned runtime version and single sign-on off. Each string getter hands out a fresh
 * CoTaskMemAlloc copy of its member. Each string setter replaces the member, storing an empty
 * string for a null pointer. The destructor is private, so instances come only from
 * make_environment_options and end through the ComObject base that the class befriends.
 */
#include "nuvra/win32/webview_options.hpp"

#include <objbase.h>

#include <cstring>
#include <string>

namespace nuvra::win32 {
namespace {

// One command line with two switches separated by a space; get_AdditionalBrowserArguments returns
// it as is until a put replaces it.
constexpr const wchar_t* browser_arguments =
    L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    L"--autoplay-policy=no-user-gesture-required";
// The runtime release whose interfaces webview2_interfaces.hpp declares.
constexpr const wchar_t* target_browser_version = L"143.0.3650.58";

// Prefers the display language of the user interface, then the user's locale. Returns an empty
// string when neither call yields a name, so the language member may start out empty.
std::wstring user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID ui = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(ui, name, LOCALE_NAME_MAX_LENGTH, 0) > 0) return name;
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) return name;
  return {};
}

// COM getters return strings that the caller frees with CoTaskMemFree, hence this allocator. The
// copy includes the terminating null: "en-US" (5 characters) takes (5 + 1) * 2 = 12 bytes, and an
// empty text still gets a 2-byte buffer.
HRESULT hand_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions,
                       IID_ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return hand_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return hand_out(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return hand_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  friend class ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions,
                         IID_ICoreWebView2EnvironmentOptions>;
  ~EnvironmentOptions() = default;
  std::wstring arguments_ = browser_arguments;
  std::wstring language_ = user_interface_language();
  std::wstring target_version_ = target_browser_version;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions());
}

}  // namespace nuvra::win32
