#pragma once
// What the platform is told about the package: its name, version and descriptive texts.
#include <string>
#include <string_view>

#include "nuvra/assets/semver.hpp"

namespace nuvra::assets {

struct PackageDescriptor {
  std::string name;  // an owned copy
  Version version;
  // Borrowed static texts, never released.
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;

  friend bool operator==(const PackageDescriptor&, const PackageDescriptor&) = default;
};

}  // namespace nuvra::assets
