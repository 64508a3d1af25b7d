#pragma once
// The one record the platform runs an application from. Built once, moved whole into the run
// call, never changed afterwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "nuvra/acl/authority.hpp"
#include "nuvra/assets/asset_table.hpp"
#include "nuvra/assets/package_descriptor.hpp"
#include "nuvra/assets/rgba_icon.hpp"
#include "nuvra/config/shell_settings.hpp"

namespace nuvra::app {

struct AppContext {
  config::ShellSettings settings;
  assets::PackageDescriptor package;
  std::optional<std::vector<std::uint8_t>> app_icon;  // the bytes of an icon file
  std::optional<assets::RgbaIcon> default_window_icon;
  acl::CommandAuthority authority;
  std::unique_ptr<assets::AssetTable> assets;
  std::optional<std::span<const std::string_view>> plugin_scripts;  // borrowed static texts
};

}  // namespace nuvra::app
