/*
 * Decides whether a cookie's domain, as the jar keeps it, domain-matches a host, comparing ASCII
 * letters case-insensitively.
 */
#include "nuvra/gtk/cookie_scope.hpp"

#include <cctype>

namespace nuvra::gtk {
namespace {

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool cookie_applies_to(std::string_view cookie_domain, std::string_view host) {
  // Only one leading dot is dropped, so host-only cookies and Domain cookies are matched alike.
  if (!cookie_domain.empty() && cookie_domain.front() == '.') cookie_domain.remove_prefix(1);
  if (cookie_domain.empty() || host.empty()) return false;
  if (same_ascii(cookie_domain, host)) return true;
  // A parent domain: the host ends with "." + domain.
  return host.size() > cookie_domain.size() &&
         host[host.size() - cookie_domain.size() - 1] == '.' &&
         same_ascii(host.substr(host.size() - cookie_domain.size()), cookie_domain);
}

}  // namespace nuvra::gtk
