#pragma once
// The environment options the web view starts with: our own implementation of the runtime's
// options interface.
#include "nuvra/win32/com.hpp"
#include "nuvra/win32/webview2_interfaces.hpp"

namespace nuvra::win32 {

// Browser arguments, the user's interface language, the runtime version our declarations match,
// and no single sign-on with the system account.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace nuvra::win32
