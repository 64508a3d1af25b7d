// Prints the application context that the program builds, as JSON on standard output.
#include <iostream>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "context/app_context.hpp"

namespace {

using nlohmann::ordered_json;
namespace config = nuvra::config;

// Turns an optional into null when it is empty and into its converter's result otherwise, so
// absent fields show as null instead of being left out.
template <typename T, typename F>
ordered_json optional_json(const std::optional<T>& value, F to_json) {
  return value ? to_json(*value) : ordered_json(nullptr);
}

// An object keyed by each entry's first element, with its second element as the value;
// ordered_json keeps the map's iteration order.
ordered_json file_map_json(const config::FileMap& files) {
  ordered_json out = ordered_json::object();
  for (const auto& [to, from] : files) out[to] = from;
  return out;
}

// Points are written as an object with x and y.
ordered_json position_json(const config::Position& p) { return {{"x", p.x}, {"y", p.y}}; }

// Names each alternative by a kind string together with its fields. The final branch takes any
// alternative not matched above, so a new alternative without a path member fails to compile, and
// one with a path member would print as fixed_runtime.
ordered_json install_mode_json(const config::WebviewInstallMode& mode) {
  return std::visit(
      [](const auto& m) -> ordered_json {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, config::WebviewInstallMode::Skip>) {
          return {{"kind", "skip"}};
        } else if constexpr (std::is_same_v<M, config::WebviewInstallMode::DownloadBootstrapper>) {
          return {{"kind", "download_bootstrapper"}, {"silent", m.silent}};
        } else if constexpr (std::is_same_v<M, config::WebviewInstallMode::EmbedBootstrapper>) {
          return {{"kind", "embed_bootstrapper"}, {"silent", m.silent}};
        } else if constexpr (std::is_same_v<M, config::WebviewInstallMode::OfflineInstaller>) {
          return {{"kind", "offline_installer"}, {"silent", m.silent}};
        } else {
          return {{"kind", "fixed_runtime"}, {"path", m.path}};
        }
      },
      mode.mode);
}

ordered_json security_json(const config::SecuritySettings& s) {
  // A content security policy prints as its policy value alone, for both csp and dev_csp.
  auto csp = [](const config::ContentSecurityPolicy& c) { return ordered_json(c.policy); };
  // Null when there are no header settings; otherwise only the headers that are set appear,
  // pairing header_names[i] with values[i], so values needs at least as many slots as header_names
  // has names.
  ordered_json headers = nullptr;
  if (s.headers) {
    headers = ordered_json::object();
    for (std::size_t i = 0; i < config::header_names.size(); ++i) {
      if (!s.headers->values[i]) continue;
      headers[std::string(config::header_names[i])] =
          std::visit([](const auto& v) { return ordered_json(v); }, *s.headers->values[i]);
    }
  }
  // Capabilities appear only by identifier.
  ordered_json capabilities = ordered_json::array();
  for (const auto& c : s.capabilities) capabilities.push_back(c.identifier);
  // Either alternative of the CSP modification is written directly as its own JSON value.
  ordered_json csp_modification = std::visit([](const auto& v) { return ordered_json(v); },
                                             s.csp_modification);
  // Allow and deny lists become an object; the other alternative is written as its own JSON value.
  ordered_json asset_scope = std::visit(
      [](const auto& v) -> ordered_json {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, config::AssetScopeLists>) {
          return {{"allow", v.allow}, {"deny", v.deny}};
        } else {
          return ordered_json(v);
        }
      },
      s.asset_scope);
  // Brownfield prints as a bare string and an isolated pattern as an object holding its folder;
  // this program's settings choose brownfield.
  ordered_json pattern =
      std::holds_alternative<config::Pattern::Brownfield>(s.pattern.kind)
          ? ordered_json("brownfield")
          : ordered_json{{"isolated", std::get<config::Pattern::Isolated>(s.pattern.kind).folder}};
  // Key order in the output follows this list, since ordered_json keeps insertion order.
  return {
      {"csp", optional_json(s.csp, csp)},
      {"dev_csp", optional_json(s.dev_csp, csp)},
      {"headers", headers},
      {"capabilities", capabilities},
      {"csp_modification", csp_modification},
      {"asset_scope", asset_scope},
      {"asset_scheme_enabled", s.asset_scheme_enabled},
      {"pattern", pattern},
      {"freeze_prototype", s.freeze_prototype},
  };
}

// Mirrors the bundle settings' nesting for each platform; the optional DMG window position reuses
// position_json.
ordered_json bundle_json(const config::BundleSettings& b) {
  const auto& dmg = b.macos.dmg;
  return {
      {"icons", b.icons},
      {"windows", {{"webview_install_mode", install_mode_json(b.windows.webview_install_mode)}}},
      {"linux",
       {{"rpm",
         {{"release", b.linux_packages.rpm.release},
          {"files", file_map_json(b.linux_packages.rpm.files)},
          {"epoch", b.linux_packages.rpm.epoch}}},
        {"deb", {{"files", file_map_json(b.linux_packages.deb.files)}}},
        {"appimage", {{"files", file_map_json(b.linux_packages.appimage.files)}}}}},
      {"macos",
       {{"minimum_system_version",
         optional_json(b.macos.minimum_system_version, [](const std::string& v) { return ordered_json(v); })},
        {"dmg",
         {{"window_size", {{"width", dmg.window_size.width}, {"height", dmg.window_size.height}}},
          {"app_position", position_json(dmg.app_position)},
          {"application_folder_position", position_json(dmg.application_folder_position)},
          {"window_position", optional_json(dmg.window_position, position_json)}}},
        {"files", file_map_json(b.macos.files)}}},
      {"ios", {{"minimum_system_version", b.ios.minimum_system_version}}},
      {"android", {{"min_sdk_version", b.android.min_sdk_version}}},
  };
}

ordered_json settings_json(const config::ShellSettings& s) {
  // The converter for the optional product name and version.
  auto text = [](const std::string& v) { return ordered_json(v); };
  ordered_json windows = ordered_json::array();
  // Windows are listed by label only.
  for (const auto& w : s.app.windows) windows.push_back(w.label);
  ordered_json frontend = nullptr;
  // Null when no frontend is set; a URL prints as its serialised href, which for this program is
  // the production origin followed by "/".
  if (s.build.frontend) {
    frontend = std::visit(
        [](const auto& where) -> ordered_json {
          using W = std::decay_t<decltype(where)>;
          if constexpr (std::is_same_v<W, nuvra::url::ParsedUrl>) {
            return std::string(where.href());
          } else if constexpr (std::is_same_v<W, config::FrontendLocation::Folder>) {
            return {{"folder", where.path}};
          } else {
            // The remaining alternative is a list of file paths.
            return {{"files", where.paths}};
          }
        },
        s.build.frontend->where);
  }
  // Plugin settings are copied under their names unchanged.
  ordered_json plugins = ordered_json::object();
  for (const auto& [name, value] : s.plugins) plugins[name] = value;
  return {
      {"product_name", optional_json(s.product_name, text)},
      {"version", optional_json(s.version, text)},
      {"identifier", s.identifier},
      {"app",
       {{"windows", windows},
        {"tray_icon",
         optional_json(s.app.tray_icon, [](const config::TrayIconConfig& t) { return ordered_json(t.icon_path); })},
        {"security", security_json(s.app.security)}}},
      {"build", {{"frontend", frontend}}},
      {"bundle", bundle_json(s.bundle)},
      {"plugins", plugins},
  };
}

// One element per manifest, in the map's iteration order. A manifest without a default group gets
// null there, and each permission lists its allowed and denied commands. The core manifest here
// has an empty permissions array.
ordered_json manifests_json(const nuvra::acl::ManifestMap& manifests) {
  ordered_json out = ordered_json::array();
  for (const auto& [key, manifest] : manifests) {
    ordered_json group = nullptr;
    if (manifest.default_group) {
      group = {{"identifier", manifest.default_group->identifier},
               {"description", manifest.default_group->description},
               {"members", manifest.default_group->members}};
    }
    ordered_json permissions = ordered_json::array();
    for (const auto& [identifier, entry] : manifest.permissions) {
      permissions.push_back({{"identifier", identifier},
                             {"allow", entry.allowed_commands},
                             {"deny", entry.denied_commands}});
    }
    out.push_back({{"key", key}, {"default", group}, {"permissions", permissions}});
  }
  return out;
}

}  // namespace

// Builds the context with an empty asset table, then prints it.
int main() {
  const nuvra::app::AppContext context = korvane::build_app_context(nuvra::assets::AssetTable{});
  // References into the context, which stays alive until main returns.
  const auto& version = context.package.version;
  const auto& authority = context.authority;

  ordered_json icon = nullptr;
  // Reports the icon's width, height and byte count, not its pixels.
  if (context.default_window_icon) {
    icon = {{"width", context.default_window_icon->width},
            {"height", context.default_window_icon->height},
            {"bytes", context.default_window_icon->bytes().size()}};
  }
  // The grant table, the scopes, the app icon and the plugin scripts appear as counts only; asset
  // entries and the CSP hashes for index.html are counted through remaining().
  ordered_json dump = {
      {"settings", settings_json(context.settings)},
      {"package",
       {{"name", context.package.name},
        {"version",
         {{"major", version.major},
          {"minor", version.minor},
          {"patch", version.patch},
          {"pre_release", version.pre_release},
          {"build", version.build}}},
        {"authors", context.package.authors},
        {"description", context.package.description},
        {"package_name", context.package.package_name}}},
      {"app_icon", context.app_icon ? ordered_json(context.app_icon->size()) : ordered_json(nullptr)},
      {"default_window_icon", icon},
      {"authority",
       {{"manifests", manifests_json(authority.manifests)},
        {"allowed_commands", authority.allowed_commands.size()},
        {"denied_commands", authority.denied_commands.size()},
        {"command_scopes", authority.command_scopes.size()},
        {"global_scopes", authority.global_scopes.size()},
        {"has_app_manifest", authority.has_app_manifest}}},
      {"assets",
       {{"entries", context.assets->entries()->remaining()},
        {"csp_hashes", context.assets->csp_hashes("index.html")->remaining()}}},
      {"plugin_scripts",
       context.plugin_scripts ? ordered_json(context.plugin_scripts->size()) : ordered_json(nullptr)},
  };
  // Pretty-printed with an indent of 2 and a trailing newline.
  std::cout << dump.dump(2) << '\n';
  // Exits with 1 when the stream is in a failed state after the write.
  return std::cout ? 0 : 1;
}
