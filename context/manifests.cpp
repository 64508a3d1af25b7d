/*
 * Builds the permission catalogue from fixed tables of command names. Each command group becomes a
 * manifest whose default group allows its first default_count commands, and whose permission map
 * holds an allow entry and a deny entry for every command, inserted in sorted name order. A "core"
 * manifest carries only a default group, which names each group's default. build_manifest_map
 * inserts "core" and then the nine groups, and build_authority pairs that map with an empty grant
 * table.
 */
#include "context/manifests.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {
namespace {

using nuvra::acl::ManifestMap;
using nuvra::acl::PermissionGroup;
using nuvra::acl::PermissionKind;
using nuvra::acl::PermissionManifest;

// A command group's manifest: its commands, the first `default_count` of
// them being the default group's members in their stored order.
struct ManifestTable {
    // The map key of the group's manifest, such as core:window.
    std::string_view key;
    std::span<const std::string_view> commands;
    // Must not exceed commands.size(), since span::first needs that; for core:app it is 8 of 15.
    std::size_t default_count;
};

// Each declared size must equal the number of names listed: a shorter list still compiles and is
// padded with empty views, which would become permissions.
constexpr std::array<std::string_view, 15> app_commands{
    // default group
    "version", "name", "nuvra_version", "identifier", "bundle_type", "register_listener", "remove_listener",
    "supports_multiple_windows",
    // the rest
    "app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
    "set_app_theme", "set_dock_visibility"};

constexpr std::array<std::string_view, 4> event_commands{"listen", "unlisten", "emit", "emit_to"};

constexpr std::array<std::string_view, 5> image_commands{"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::array<std::string_view, 22> menu_commands{
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
    "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
    "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};

constexpr std::array<std::string_view, 8> path_commands{
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"};

constexpr std::array<std::string_view, 1> resources_commands{"close"};

constexpr std::array<std::string_view, 12> tray_commands{
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
    "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"};

constexpr std::array<std::string_view, 18> webview_commands{
    // default group
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
    // the rest
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
    "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"};

constexpr std::array<std::string_view, 78> window_commands{
    // default group
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
    "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
    "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
    "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
    "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
    // the rest
    "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
    "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
    "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
    "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
    "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging",
    "toggle_maximize", "unmaximize", "unminimize"};

// The size of the scratch array used for sorting; it must be at least every table's length, so a
// group longer than window's 78 names needs it raised.
constexpr std::size_t max_commands = window_commands.size();

// In key order, which is also the order they are built in.
constexpr std::array<ManifestTable, 9> command_manifests{{
    {"core:app", app_commands, 8},
    {"core:event", event_commands, event_commands.size()},
    {"core:image", image_commands, image_commands.size()},
    {"core:menu", menu_commands, menu_commands.size()},
    {"core:path", path_commands, path_commands.size()},
    {"core:resources", resources_commands, resources_commands.size()},
    {"core:tray", tray_commands, tray_commands.size()},
    {"core:webview", webview_commands, 4},
    {"core:window", window_commands, 28},
}};

// The umbrella manifest's default group names the others' default groups in
// this order.
constexpr std::array<std::string_view, 9> core_default_order{
    "core:path", "core:event", "core:window", "core:webview", "core:app",
    "core:image", "core:resources", "core:menu", "core:tray"};

// Every default group has the identifier "default", no description text and the given members.
PermissionGroup default_group(std::vector<std::string> members) {
    return PermissionGroup{"default", "", std::move(members)};
}

// Has no permissions of its own; its members are each key with ":default" appended, so "core:path"
// gives "core:path:default", listed in core_default_order rather than key order.
PermissionManifest core_manifest() {
    std::vector<std::string> members;
    members.reserve(core_default_order.size());
    for (const std::string_view key : core_default_order) {
        members.push_back(std::string{key} + ":default");
    }
    PermissionManifest manifest;
    manifest.default_group = default_group(std::move(members));
    return manifest;
}

// For core:window this yields 28 default members and 156 permission entries: 78 allows, then 78
// denies.
PermissionManifest command_manifest(const ManifestTable& table) {
    std::vector<std::string> members;
    members.reserve(table.default_count);
    // Default members are allow identifiers, taken in the table's stored order, not sorted.
    for (const std::string_view command : table.commands.first(table.default_count)) {
        members.push_back(nuvra::acl::command_permission_identifier(PermissionKind::allow, command));
    }
    PermissionManifest manifest;
    manifest.default_group = default_group(std::move(members));
    // In identifier order every insert is an append. "_" and "-" both sort
    // below the letters, so the names' order is their identifiers' order.
    std::array<std::string_view, max_commands> sorted{};
    // Only the first commands.size() slots are used, so the rest of the array is never read.
    const auto names = std::span{sorted}.first(table.commands.size());
    std::copy(table.commands.begin(), table.commands.end(), names.begin());
    std::sort(names.begin(), names.end());
    manifest.permissions.reserve(2 * names.size());
    // All allow entries go in before any deny entry, and each entry is keyed by its own
    // identifier.
    for (const PermissionKind kind : {PermissionKind::allow, PermissionKind::deny}) {
        for (const std::string_view command : names) {
            auto entry = nuvra::acl::command_permission(kind, command);
            // Copied before the call, since entry is moved into the map by the same call and
            // argument evaluation order is unspecified.
            std::string key = entry.identifier;
            // Identifiers are distinct; whatever an insert displaced is dropped here.
            (void)manifest.permissions.insert(std::move(key), std::move(entry));
        }
    }
    return manifest;
}

}  // namespace

// One slot for core plus one per group, 10 in all.
ManifestMap build_manifest_map() {
    ManifestMap map;
    map.reserve(1 + command_manifests.size());
    (void)map.insert("core", core_manifest());
    // Each table's manifest is built afresh on every call; nothing is cached between calls.
    for (const ManifestTable& table : command_manifests) {
        (void)map.insert(std::string{table.key}, command_manifest(table));
    }
    return map;
}

// The same catalogue as build_manifest_map, paired with a default-constructed ResolvedAccess.
nuvra::acl::CommandAuthority build_authority() {
    return nuvra::acl::CommandAuthority{build_manifest_map(), nuvra::acl::ResolvedAccess{}};
}

}  // namespace korvane
