/*
 * Builds the default RPM, macOS and iOS packaging groups with designated initializers; the RPM
 * values match RpmSettings' own member defaults, while the macOS and iOS ones set values beyond
 * theirs.
 */
#include "nuvra/config/bundle_settings.hpp"

namespace nuvra::config {

RpmSettings rpm_defaults() { return RpmSettings{.release = "1", .files = {}, .epoch = 0}; }

MacosSettings macos_defaults() {
  return MacosSettings{
      .minimum_system_version = "10.13",
      .dmg = DmgSettings{.window_size = {660, 400},
                         .app_position = {180, 170},
                         .application_folder_position = {480, 170},
                         .window_position = std::nullopt},
      .files = {},
  };
}

IosSettings ios_defaults() { return IosSettings{.minimum_system_version = "14.0"}; }

}  // namespace nuvra::config
