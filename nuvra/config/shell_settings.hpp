#pragma once
// The application's compiled-in configuration: identity, application values, build values,
// packaging and plugin settings. A plain record, read-only once built.
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra/config/bundle_settings.hpp"
#include "nuvra/url/parsed_url.hpp"

namespace nuvra::config {

// A window the platform opens before the setup hook runs.
struct WindowConfig {
  std::string label;
  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

struct TrayIconConfig {
  std::string icon_path;
  friend bool operator==(const TrayIconConfig&, const TrayIconConfig&) = default;
};

// A content security policy as its policy text.
struct ContentSecurityPolicy {
  std::string policy;
  friend bool operator==(const ContentSecurityPolicy&, const ContentSecurityPolicy&) = default;
};

// The headers the platform may add to answers on the application's own scheme, in this order.
inline constexpr std::array<std::string_view, 13> header_names{
    "Access-Control-Allow-Credentials",
    "Access-Control-Allow-Headers",
    "Access-Control-Allow-Methods",
    "Access-Control-Expose-Headers",
    "Access-Control-Max-Age",
    "Cross-Origin-Embedder-Policy",
    "Cross-Origin-Opener-Policy",
    "Cross-Origin-Resource-Policy",
    "Permission-Policy",
    "Service-Worker-Allowed",
    "Timing-Allow-Origin",
    "X-Content-Type-Options",
    "Nuvra-Custom-Header",
};

using HeaderValue =
    std::variant<std::string, std::vector<std::string>, std::map<std::string, std::string>>;

// One optional value for each of header_names, at the same index.
struct HeaderSettings {
  std::array<std::optional<HeaderValue>, header_names.size()> values;
  friend bool operator==(const HeaderSettings&, const HeaderSettings&) = default;
};

// A capability taken into the permission authority, named by its identifier.
struct CapabilityEntry {
  std::string identifier;
  friend bool operator==(const CapabilityEntry&, const CapabilityEntry&) = default;
};

// Either a switch, or the directives whose sources the platform leaves as written.
using CspModification = std::variant<bool, std::vector<std::string>>;

// Either the allowed file paths, or allow and deny lists.
struct AssetScopeLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<bool> literal_leading_dot;
  friend bool operator==(const AssetScopeLists&, const AssetScopeLists&) = default;
};
using AssetScope = std::variant<std::vector<std::string>, AssetScopeLists>;

struct Pattern {
  struct Brownfield {
    friend bool operator==(const Brownfield&, const Brownfield&) = default;
  };
  // Commands pass through a page of the application's own, served from this folder.
  struct Isolated {
    std::string folder;
    friend bool operator==(const Isolated&, const Isolated&) = default;
  };
  std::variant<Brownfield, Isolated> kind = Brownfield{};
  friend bool operator==(const Pattern&, const Pattern&) = default;
};

struct SecuritySettings {
  std::optional<ContentSecurityPolicy> csp;
  std::optional<ContentSecurityPolicy> dev_csp;
  std::optional<HeaderSettings> headers;
  std::vector<CapabilityEntry> capabilities;
  CspModification csp_modification = false;
  AssetScope asset_scope = std::vector<std::string>{};
  bool asset_scheme_enabled = false;
  Pattern pattern;
  bool freeze_prototype = false;
  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};

struct AppSettings {
  std::vector<WindowConfig> windows;
  std::optional<TrayIconConfig> tray_icon;
  SecuritySettings security;
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Where the frontend comes from: a URL, or one of the local kinds.
struct FrontendLocation {
  struct Folder {
    std::string path;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Files {
    std::vector<std::string> paths;
    friend bool operator==(const Files&, const Files&) = default;
  };
  std::variant<url::ParsedUrl, Folder, Files> where;
  friend bool operator==(const FrontendLocation&, const FrontendLocation&) = default;
};

struct BuildSettings {
  std::optional<FrontendLocation> frontend;
  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;
};

struct ShellSettings {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::string identifier;
  AppSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::unordered_map<std::string, nlohmann::json> plugins;
  friend bool operator==(const ShellSettings&, const ShellSettings&) = default;
};

}  // namespace nuvra::config
