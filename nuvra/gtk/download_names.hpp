#pragma once
// Where a download lands and under what name: only in the user's download folder, never over a
// file that is already there.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nuvra::gtk {

// The user's download folder: XDG's when it names one other than the home folder itself, else
// <home>/Downloads. Nothing when no absolute home is known.
std::optional<std::string> download_folder_path(std::optional<std::string_view> xdg_download,
                                                std::optional<std::string_view> home);

// The suggested name reduced to one plain file name: its last path part, without leading dots or
// spaces and without control characters; "download" when nothing is left.
std::string plain_file_name(std::string_view suggested);

// "<folder>/<name>", or the first of "<stem> (1)<ext>", "<stem> (2)<ext>", ... for which `taken`
// is false.
std::string free_download_path(std::string_view folder, std::string_view name,
                               const std::function<bool(const std::string&)>& taken);

}  // namespace nuvra::gtk
