/*
 * Works out the per-application data folder from XDG_DATA_HOME or the home folder, and creates a
 * path one component at a time with mkdir, mode 0700, accepting folders that already exist.
 */
#include "nuvra/gtk/user_data_folder.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace nuvra::gtk {
namespace {

bool is_absolute(std::optional<std::string_view> path) {
  return path && !path->empty() && path->front() == '/';
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Adds a slash only when one is missing: "/home/u" and "/home/u/" both give
  // "/home/u/.local/share".
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// mkdir that counts an existing folder as success and anything else in the way as ENOTDIR.
int make_one(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return 0;
  const int error = errno;
  struct stat st {};
  // stat follows links, so a link to a folder is accepted; a file in the way gives ENOTDIR.
  if (error == EEXIST) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return error;
}

}  // namespace

std::optional<std::string> user_data_folder_path(std::optional<std::string_view> xdg_data_home,
                                                 std::optional<std::string_view> home,
                                                 std::string_view identifier) {
  if (is_absolute(xdg_data_home)) return joined(*xdg_data_home, identifier);
  if (is_absolute(home)) return joined(joined(*home, ".local/share"), identifier);
  return std::nullopt;
}

tl::expected<void, runtime::OsError> create_folder_with_parents(const std::string& path) {
  // Every prefix that ends before a "/", then the whole path.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    // A prefix ending in "/" comes from a doubled or trailing slash and is skipped.
    if (!prefix.empty() && prefix.back() != '/') {
      if (const int error = make_one(prefix); error != 0) {
        return tl::unexpected(runtime::os_error_from_code(error));
      }
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace nuvra::gtk
