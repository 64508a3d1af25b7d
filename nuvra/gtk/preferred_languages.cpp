/*
 * Turns locale names into unique language tags in preference order, e.g.
 * {"de_DE.UTF-8","de_DE","de","C"} gives {"de-DE","de"}.
 */
#include "nuvra/gtk/preferred_languages.hpp"

#include <algorithm>

namespace nuvra::gtk {

std::vector<std::string> preferred_languages(std::span<const std::string_view> names) {
  std::vector<std::string> tags;
  for (std::string_view name : names) {
    if (name.empty() || name == "C" || name == "POSIX") continue;
    // Names with a codeset or modifier are dropped, not stripped.
    if (name.find_first_of(".@") != std::string_view::npos) continue;
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

}  // namespace nuvra::gtk
