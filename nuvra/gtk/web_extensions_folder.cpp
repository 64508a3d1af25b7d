/*
 * Finds the modules folder from the executable's real path, resolved through /proc/self/exe.
 */
#include "nuvra/gtk/web_extensions_folder.hpp"

#include <filesystem>
#include <system_error>

namespace nuvra::gtk {

std::string web_extensions_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Empty when that link cannot be read.
  if (error) return {};
  return (program.parent_path() / NUVRA_WEB_EXTENSIONS_FOLDER).string();
}

}  // namespace nuvra::gtk
