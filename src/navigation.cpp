#include "src/navigation.hpp"

namespace korvane {

bool is_allowed_navigation(const nuvra::url::ParsedUrl& candidate, const nuvra::url::ParsedUrl& production) {
  // Both are parser output, so byte equality of the normalised texts is equality.
  if (candidate.scheme() != production.scheme()) return false;
  if (candidate.host_text() != production.host_text()) return false;
  if (candidate.port_or_default() != production.port_or_default()) return false;
  if (!candidate.user_name().empty()) return false;
  if (candidate.password().has_value()) return false;
  return true;
}

}  // namespace korvane
