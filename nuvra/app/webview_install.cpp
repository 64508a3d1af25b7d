/*
 * Points the web-view loader at a fixed runtime's folder through an environment variable; every
 * other install mode returns without change.
 */
#include "nuvra/app/webview_install.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace nuvra::app {

void apply_webview_install_mode(const config::WebviewInstallMode& mode) {
  const auto* fixed = std::get_if<config::WebviewInstallMode::FixedRuntime>(&mode.mode);
  if (fixed == nullptr) return;
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(fixed->path, ec);
  // When the path cannot be made absolute it is used as written.
  if (ec) folder = fixed->path;
  const std::string value = folder.string();
#ifdef _WIN32
  _putenv_s(browser_folder_variable, value.c_str());
#else
  setenv(browser_folder_variable, value.c_str(), 1);
#endif
}

}  // namespace nuvra::app
