/*
 * Path rules for downloads: the folder taken from XDG or home, a cleaned file name, and the first
 * free path according to the caller's test.
 */
#include "nuvra/gtk/download_names.hpp"

namespace nuvra::gtk {
namespace {

// A lone '/' is kept, so the root folder stays '/'.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::optional<std::string> download_folder_path(std::optional<std::string_view> xdg_download,
                                                std::optional<std::string_view> home) {
  if (!home || home->empty() || home->front() != '/') return std::nullopt;
  const std::string_view home_folder = without_trailing_slashes(*home);
  // Example: home "/home/u/" and XDG "/home/u" compare equal after trimming, which gives
  // "/home/u/Downloads". A relative XDG path is ignored.
  if (xdg_download && !xdg_download->empty() && xdg_download->front() == '/') {
    const std::string_view named = without_trailing_slashes(*xdg_download);
    if (named != home_folder && named != "/") return std::string(named);
  }
  std::string out(home_folder);
  // Only a home of "/" already ends with a slash here, which gives "/Downloads".
  if (out.back() != '/') out += '/';
  return out + "Downloads";
}

std::string plain_file_name(std::string_view suggested) {
  if (const auto slash = suggested.find_last_of('/'); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string out;
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    // Leading dots and spaces are skipped only until the first kept character, and dropped control
    // bytes don't end that run. For example, ". .x.txt" gives "x.txt".
    if (out.empty() && (c == '.' || c == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? std::string("download") : out;
}

std::string free_download_path(std::string_view folder, std::string_view name,
                               const std::function<bool(const std::string&)>& taken) {
  std::string base(folder);
  if (base.empty() || base.back() != '/') base += '/';
  std::string candidate = base + std::string(name);
  if (!taken(candidate)) return candidate;
  const auto dot = name.rfind('.');
  // A name with no dot, or with only a leading dot, keeps no extension. For "report.tar.gz" the
  // first retry is "report.tar (1).gz".
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string_view extension = name.substr(stem.size());
  // The loop stops only when `taken` reports a free name.
  for (unsigned n = 1;; ++n) {
    candidate = base;
    candidate.append(stem).append(" (").append(std::to_string(n)).append(")").append(extension);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace nuvra::gtk
