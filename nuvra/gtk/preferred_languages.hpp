#pragma once
// The user's locale as the language tags a web view offers pages (navigator.languages and
// Accept-Language).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvra::gtk {

// names: the locale names in order of preference, as the C library's environment gives them
// ("de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"). Returns the tags without codeset or modifier,
// with "-" between language and region ("de-DE", "de"), each once; empty for the C locale alone.
std::vector<std::string> preferred_languages(std::span<const std::string_view> names);

}  // namespace nuvra::gtk
