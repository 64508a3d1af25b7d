#pragma once
// Where the web view keeps its data: the application's identifier under the user's data folder.
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::gtk {

// $XDG_DATA_HOME/<identifier>, or <home>/.local/share/<identifier> when XDG_DATA_HOME is unset,
// empty or relative (the base-directory rules ignore relative values). Nothing when no home is
// known either.
std::optional<std::string> user_data_folder_path(std::optional<std::string_view> xdg_data_home,
                                                 std::optional<std::string_view> home,
                                                 std::string_view identifier);

// Creates the folder and every missing parent (private to the user); an existing folder is reused.
tl::expected<void, runtime::OsError> create_folder_with_parents(const std::string& path);

}  // namespace nuvra::gtk
