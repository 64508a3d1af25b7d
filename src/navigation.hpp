#pragma once
// The navigation filter's decision: the web view may only go to the production site.
#include "nuvra/url/parsed_url.hpp"

namespace korvane {

// Yes only when `candidate` has the scheme, host and effective port of
// `production` and carries no user name and no password. Path, query and
// fragment are free. Pure: reads both, changes nothing.
[[nodiscard]] bool is_allowed_navigation(const nuvra::url::ParsedUrl& candidate,
                                         const nuvra::url::ParsedUrl& production);

}  // namespace korvane
