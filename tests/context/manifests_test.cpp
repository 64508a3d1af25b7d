/*
 * Tests build_manifest_map and build_authority. The map holds one permission manifest per command
 * group, plus a core manifest that only names the groups' default sets. The authority wraps that
 * map with empty grant tables. expected_manifests lists each group's commands in byte order and
 * its default members in stored order, and kebab derives permission identifiers from command
 * names. catalogue builds the map once for the read-only tests, while tests that change a map
 * build their own. The last test resolves every catalogue command, bare and in plugin form, from
 * local and remote origins, and expects no grant.
 */
#include "context/manifests.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using nuvra::acl::CommandAuthority;
using nuvra::acl::ManifestMap;
using nuvra::acl::PageOrigin;
using nuvra::acl::PermissionEntry;
using nuvra::acl::PermissionManifest;

// Each command group's manifest as the catalogue documents it: the commands
// in byte order and the default group in its stored order.
struct ExpectedManifest {
    // The manifest key, such as core:app. The part after the colon becomes the group name in the
    // plugin-style commands built for the resolve_access test.
    std::string_view key;
    // Command names with underscores, in byte order. This order fixes the identifier order the
    // manifest is expected to iterate in.
    std::vector<std::string_view> commands;
    // Default member identifiers in the order the manifest stores them, which is not sorted.
    std::vector<std::string_view> default_members;
};

// Built on the first call and returned by reference. Its string_views refer to string literals,
// which live for the whole program.
const std::vector<ExpectedManifest>& expected_manifests() {
    static const std::vector<ExpectedManifest> manifests{
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers", "identifier", "name", "nuvra_version", "register_listener", "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version"},
     {"allow-version", "allow-name", "allow-nuvra-version", "allow-identifier", "allow-bundle-type", "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
    {"core:resources",
     {"close"},
     {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews", "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:window",
     {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
     {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position", "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized", "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors", "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier", "allow-internal-toggle-maximize"}},
    };
    return manifests;
}

// Converts a command name to identifier form, so set_icon_as_template becomes
// set-icon-as-template. All other characters are kept unchanged.
std::string kebab(std::string_view command) {
    std::string out{command};
    for (char& c : out) {
        if (c == '_') {
            c = '-';
        }
    }
    return out;
}

// Built once and shared by reference. Tests that compare against it build a fresh map of their
// own.
const ManifestMap& catalogue() {
    static const ManifestMap map = build_manifest_map();
    return map;
}

TEST(ManifestMap, HoldsTheTenKeysInOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : catalogue()) {
        keys.push_back(key);
    }
    // Iteration yields keys in byte order, so core, being a prefix of all the others, comes first.
    EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                              "core:resources", "core:tray", "core:webview", "core:window"}));
}

// There are 326 entries because each of the 163 commands has two. Summing allowed_commands counts
// each command once, since each allow entry names one command and deny entries name none.
TEST(ManifestMap, Holds326PermissionsOver163Commands) {
    std::size_t entries = 0;
    std::size_t commands = 0;
    for (const auto& [key, manifest] : catalogue()) {
        entries += manifest.permissions.size();
        for (const auto& [identifier, entry] : manifest.permissions) {
            commands += entry.allowed_commands.size();
        }
    }
    EXPECT_EQ(entries, 326U);
    EXPECT_EQ(commands, 163U);
}

TEST(ManifestMap, CountsPerManifest) {
    struct Counts {
        std::string_view key;
        std::size_t commands;
        std::size_t entries;
        std::size_t default_members;
    };
    // core has no commands or entries but 9 default members. In core:webview and core:window the
    // defaults cover only part of the commands.
    const Counts counts[] = {
        {"core", 0, 0, 9},          {"core:app", 15, 30, 8},  {"core:event", 4, 8, 4},
        {"core:image", 5, 10, 5},   {"core:menu", 22, 44, 22}, {"core:path", 8, 16, 8},
        {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12}, {"core:webview", 18, 36, 4},
        {"core:window", 78, 156, 28},
    };
    for (const Counts& c : counts) {
        // find returns a null pointer for an unknown key, so the ASSERT stops the test before that
        // pointer is dereferenced.
        const PermissionManifest* manifest = catalogue().find(c.key);
        ASSERT_NE(manifest, nullptr) << c.key;
        EXPECT_EQ(manifest->permissions.size(), c.entries) << c.key;
        // Ties the entry count to the command count, so a missing allow or deny entry is caught
        // even if the listed entry count is itself wrong.
        EXPECT_EQ(manifest->permissions.size(), 2 * c.commands) << c.key;
        ASSERT_TRUE(manifest->default_group.has_value()) << c.key;
        EXPECT_EQ(manifest->default_group->members.size(), c.default_members) << c.key;
    }
}

TEST(ManifestMap, CoreNamesTheNineDefaultGroupsAndHoldsNoPermission) {
    const PermissionManifest* core = catalogue().find("core");
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->default_group.has_value());
    EXPECT_EQ(core->default_group->identifier, "default");
    EXPECT_EQ(core->default_group->description, "");
    EXPECT_EQ(core->default_group->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    EXPECT_TRUE(core->permissions.empty());
    EXPECT_TRUE(core->groups.empty());
    EXPECT_FALSE(core->scope_schema.has_value());
    // Neither command-style identifiers, the group name default, nor the empty string resolve in
    // core's empty permission table.
    for (const std::string_view identifier : {"allow-new", "deny-new", "allow-set-title", "default", ""}) {
        EXPECT_EQ(core->permissions.find(identifier), nullptr) << identifier;
    }
}

TEST(ManifestMap, EachCommandManifestIsItsTwoEntriesPerCommandInByteOrder) {
    for (const ExpectedManifest& expected : expected_manifests()) {
        SCOPED_TRACE(expected.key);
        const PermissionManifest* manifest = catalogue().find(expected.key);
        ASSERT_NE(manifest, nullptr);

        // All allow identifiers are expected before all deny identifiers, because allow- sorts
        // before deny-. Within each prefix the commands keep their byte order, because '_' and '-'
        // both sort below every lowercase letter.
        std::vector<std::string> want;
        for (const std::string_view prefix : {"allow-", "deny-"}) {
            for (const std::string_view command : expected.commands) {
                want.push_back(std::string{prefix} + kebab(command));
            }
        }
        std::vector<std::string> got;
        for (const auto& [identifier, entry] : manifest->permissions) {
            got.push_back(identifier);
        }
        // The whole sequence is compared, so the iteration order is checked, not just which
        // entries exist.
        EXPECT_EQ(got, want);

        for (const std::string_view command : expected.commands) {
            const PermissionEntry* allow = manifest->permissions.find("allow-" + kebab(command));
            const PermissionEntry* deny = manifest->permissions.find("deny-" + kebab(command));
            ASSERT_NE(allow, nullptr) << command;
            ASSERT_NE(deny, nullptr) << command;
            EXPECT_EQ(allow->allowed_commands, std::vector<std::string>{std::string{command}});
            EXPECT_TRUE(allow->denied_commands.empty());
            EXPECT_TRUE(deny->allowed_commands.empty());
            EXPECT_EQ(deny->denied_commands, std::vector<std::string>{std::string{command}});
            // For a name containing an underscore, the unconverted spelling must not also be
            // stored. For example, allow-from_bytes must be absent.
            if (command.find('_') != std::string_view::npos) {
                EXPECT_EQ(manifest->permissions.find("allow-" + std::string{command}), nullptr) << command;
            }
            // A bare kebab name without an allow- or deny- prefix is not an identifier.
            EXPECT_EQ(manifest->permissions.find(kebab(command)), nullptr) << command;
        }

        ASSERT_TRUE(manifest->default_group.has_value());
        EXPECT_EQ(manifest->default_group->identifier, "default");
        EXPECT_EQ(manifest->default_group->description, "");
        // The stored members are copied into string_views so they can be compared element by
        // element with the expected list.
        EXPECT_EQ(std::vector<std::string_view>(manifest->default_group->members.begin(),
                                                manifest->default_group->members.end()),
                  expected.default_members);
        EXPECT_TRUE(manifest->groups.empty());
        EXPECT_FALSE(manifest->scope_schema.has_value());
    }
}

TEST(ManifestMap, EveryIdentifierFollowsTheRule) {
    for (const auto& [key, manifest] : catalogue()) {
        SCOPED_TRACE(key);
        for (const auto& [identifier, entry] : manifest.permissions) {
            // The map key must equal the identifier stored inside the entry itself.
            EXPECT_EQ(identifier, entry.identifier);
            const bool allow = identifier.starts_with("allow-");
            ASSERT_TRUE(allow || identifier.starts_with("deny-")) << identifier;
            const auto& named = allow ? entry.allowed_commands : entry.denied_commands;
            const auto& other = allow ? entry.denied_commands : entry.allowed_commands;
            ASSERT_EQ(named.size(), 1U) << identifier;
            EXPECT_TRUE(other.empty()) << identifier;
            // 6 and 5 are the lengths of allow- and deny-, so the remainder must be the kebab form
            // of the single named command.
            EXPECT_EQ(identifier.substr(allow ? 6 : 5), kebab(named[0]));
            // Command names may use only lowercase letters and underscores. That is what keeps
            // kebab's identifiers in the same byte order as the commands.
            EXPECT_EQ(named[0].find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string::npos) << named[0];
            EXPECT_FALSE(entry.description.has_value()) << identifier;
            EXPECT_FALSE(entry.allowed_scopes.has_value()) << identifier;
            EXPECT_FALSE(entry.denied_scopes.has_value()) << identifier;
            EXPECT_FALSE(entry.platforms.has_value()) << identifier;
            EXPECT_FALSE(entry.version.has_value()) << identifier;
        }
        // core is skipped because its members name other manifests' default groups, not
        // permissions it holds.
        if (key == "core") {
            continue;
        }
        // Every default member must be an allow entry stored in the same manifest.
        for (const std::string& member : manifest.default_group->members) {
            const PermissionEntry* entry = manifest.permissions.find(member);
            ASSERT_NE(entry, nullptr) << member;
            EXPECT_TRUE(member.starts_with("allow-")) << member;
        }
    }
}

TEST(ManifestMap, TheSameIdentifierNamesEachManifestsOwnPermission) {
    // Identifiers are scoped to their manifest. allow-new exists separately in three manifests,
    // each naming the command new, while core:path has no such entry.
    for (const std::string_view key : {"core:image", "core:menu", "core:tray"}) {
        const PermissionEntry* entry = catalogue().find(key)->permissions.find("allow-new");
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->allowed_commands, std::vector<std::string>{"new"});
    }
    EXPECT_NE(catalogue().find("core:resources")->permissions.find("deny-close"), nullptr);
    EXPECT_NE(catalogue().find("core:window")->permissions.find("deny-close"), nullptr);
    EXPECT_EQ(catalogue().find("core:path")->permissions.find("allow-new"), nullptr);
}

TEST(ManifestMap, ReinsertingAKeyHandsBackTheStoredManifest) {
    // Built locally because insert changes the map, and the shared catalogue must stay intact.
    ManifestMap map = build_manifest_map();
    const PermissionManifest tray = *map.find("core:tray");
    // insert replaces the stored manifest and returns the one it displaced. The map keeps ten
    // keys, and the new entry is the empty manifest.
    const auto displaced = map.insert("core:tray", PermissionManifest{});
    ASSERT_TRUE(displaced.has_value());
    EXPECT_EQ(*displaced, tray);
    EXPECT_EQ(map.size(), 10U);
    EXPECT_TRUE(map.find("core:tray")->permissions.empty());
}

// Building gives equal maps each time, so a fresh build compares equal to the cached one.
TEST(ManifestMap, TwoBuildsAreEqual) { EXPECT_EQ(build_manifest_map(), catalogue()); }

TEST(Authority, HoldsTheCatalogueAndAnEmptyGrantTable) {
    const CommandAuthority authority = build_authority();
    EXPECT_EQ(authority.manifests, catalogue());
    EXPECT_TRUE(authority.allowed_commands.empty());
    EXPECT_TRUE(authority.denied_commands.empty());
    EXPECT_TRUE(authority.command_scopes.empty());
    EXPECT_TRUE(authority.global_scopes.empty());
    EXPECT_FALSE(authority.has_app_manifest);
    EXPECT_TRUE(authority.command_scope_states.empty());
    // Besides the empty grant tables, no scope state is held, either for commands or globally.
    EXPECT_TRUE(authority.global_scope_states.values.empty());
}

TEST(Authority, GrantsNoCommandOfTheCatalogueToAnyPage) {
    const CommandAuthority authority = build_authority();
    // One local origin and two remote URLs cover both kinds of origin.
    const PageOrigin origins[] = {PageOrigin::local(), PageOrigin::remote("https://example.com/"),
                                  PageOrigin::remote("https://korvane.halvex.com/")};
    // Seeds the list with an empty name and partial plugin-style names, before every catalogue
    // command is added in its bare form and as plugin:group|command.
    std::vector<std::string> commands{"", "plugin:__NUVRA_CHANNEL__|fetch", "plugin:", "plugin:window"};
    for (const ExpectedManifest& manifest : expected_manifests()) {
        // Takes the text after the colon, so core:window gives window. Every key in
        // expected_manifests contains a colon.
        const std::string_view group = manifest.key.substr(manifest.key.find(':') + 1);
        for (const std::string_view command : manifest.commands) {
            commands.emplace_back(command);
            commands.push_back("plugin:" + std::string{group} + "|" + std::string{command});
        }
    }
    for (const std::string& command : commands) {
        for (const PageOrigin& origin : origins) {
            // Each command and origin pair must resolve to an empty optional, with main passed for
            // both label arguments, because the authority grants nothing.
            EXPECT_FALSE(authority.resolve_access(command, "main", "main", origin).has_value())
                << command << " " << origin.url;
        }
    }
}

}  // namespace
}  // namespace korvane
