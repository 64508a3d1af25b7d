#pragma once
// What the web-view runtime install mode changes at start: only a fixed runtime points the
// runtime at its folder, through the loader's environment variable.
#include "nuvra/config/bundle_settings.hpp"

namespace nuvra::app {

inline constexpr const char* browser_folder_variable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// Sets browser_folder_variable to the absolute folder of a fixed runtime; any other mode leaves
// the environment as it is.
void apply_webview_install_mode(const config::WebviewInstallMode& mode);

}  // namespace nuvra::app
