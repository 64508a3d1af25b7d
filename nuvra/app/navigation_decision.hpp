#pragma once
// The answer to one top-level navigation, from the address text the web view reports.
#include <optional>
#include <string_view>

#include "nuvra/app/navigation_handler.hpp"

namespace nuvra::app {

// Asks the handler when the target parses. A target that does not parse goes through without
// asking, except one whose host needs UTS 46 processing that this system cannot do (Windows
// without icu.dll): nobody can tell where that one leads, so it is refused.
[[nodiscard]] bool navigation_allowed(const std::optional<NavigationHandler>& handler,
                                      std::string_view target);

}  // namespace nuvra::app
