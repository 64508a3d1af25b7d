/*
 * Hooks every download of a context. When a download asks for a destination, a file is reserved in
 * the download folder: the folder is created, the name is cleaned, and the first free path is
 * created empty with O_EXCL before WebKit is pointed at it. Any failure cancels the download.
 */
#include "nuvra/gtk/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "nuvra/gtk/download_names.hpp"
#include "nuvra/gtk/user_data_folder.hpp"

namespace nuvra::gtk {
namespace {

std::optional<std::string_view> view_of(const char* text) {
  return text ? std::optional<std::string_view>(text) : std::nullopt;
}

bool exists(const std::string& path) {
  struct stat st {};
  // Uses lstat, so a dangling symbolic link also counts as taken.
  return ::lstat(path.c_str(), &st) == 0;
}

// The destination, created empty so that nothing else can take the name before the download
// writes it.
std::optional<std::string> reserve_destination(const char* suggested) {
  auto folder = download_folder_path(view_of(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)),
                                     view_of(g_get_home_dir()));
  if (!folder || !create_folder_with_parents(*folder)) return std::nullopt;
  const std::string name = plain_file_name(suggested ? suggested : "");
  // Another process may take the name between the existence check and open. EEXIST then retries
  // with the next free path, and any other error gives up.
  for (;;) {
    std::string path = free_download_path(*folder, name, exists);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return std::nullopt;
  }
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  const auto path = reserve_destination(suggested);
  gchar* uri = path ? g_filename_to_uri(path->c_str(), nullptr, nullptr) : nullptr;
  // Covers both cases: no path was reserved, or g_filename_to_uri could not convert the path.
  if (uri == nullptr) {
    webkit_download_cancel(download);
    // Returning TRUE stops the signal's other handlers from choosing a destination.
    return TRUE;
  }
  // Only the empty file reserved above is replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void route_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace nuvra::gtk
