/*
 * Targets that do not parse go through unless IDNA processing was unavailable; parsed targets pass
 * when there is no handler, otherwise the handler decides.
 */
#include "nuvra/app/navigation_decision.hpp"

namespace nuvra::app {

bool navigation_allowed(const std::optional<NavigationHandler>& handler, std::string_view target) {
  const auto parsed = url::ParsedUrl::parse(target);
  if (!parsed) return parsed.error().kind != url::ParseErrorKind::idna_unavailable;
  return !handler || handler->call(*parsed);
}

}  // namespace nuvra::app
