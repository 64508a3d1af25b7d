#pragma once
// Which stored cookies a response from a host could have made: those whose domain the host
// domain-matches.
#include <string_view>

namespace nuvra::gtk {

// `cookie_domain` as the jar keeps it: the host itself for host-only cookies, ".domain" for
// cookies set with a Domain attribute.
bool cookie_applies_to(std::string_view cookie_domain, std::string_view host);

}  // namespace nuvra::gtk
