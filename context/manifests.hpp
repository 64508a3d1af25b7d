#pragma once

#include "nuvra/acl/authority.hpp"
#include "nuvra/acl/permission.hpp"

namespace korvane {

// The catalogue of the platform's ten built-in command manifests.
[[nodiscard]] nuvra::acl::ManifestMap build_manifest_map();

// The catalogue with the empty grant table: nothing is granted to any page.
[[nodiscard]] nuvra::acl::CommandAuthority build_authority();

}  // namespace korvane
