/*
 * Tests CommandAuthority, which is built from a manifest map and a resolved access table. For a
 * command, window label, web-view label and page origin it answers with the matching grants or
 * with nothing. A shared sample table covers local and remote grants, label patterns, refusals and
 * empty grant lists. Other tests check that construction takes the table over, derives scope state
 * tables and survives a move.
 */
#include "nuvra/acl/authority.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace nuvra::acl {
namespace {

// A grant for local pages, limited to the given window and web-view label patterns, with the last
// field left unset.
ResolvedCommand local_grant(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
    return ResolvedCommand{GrantContext::local(), std::move(windows), std::move(webviews), std::nullopt};
}

ResolvedCommand remote_grant(std::string_view pattern, std::vector<std::string> windows,
                             std::vector<std::string> webviews = {}) {
    auto context = GrantContext::remote(pattern);
    // A pattern that fails to parse fails the test but still yields a grant, falling back to a
    // local context, so the table can still be built.
    EXPECT_TRUE(context.has_value()) << pattern;
    return ResolvedCommand{context.value_or(GrantContext::local()), std::move(windows), std::move(webviews), std::nullopt};
}

// A small grant table: set_title for the main window locally and for
// example.com pages in web views named "view*"; close for every window on
// local pages and on any https page, refused to pages of bad.example.com
// (whatever the labels); hide refused locally in a window nobody has.
ResolvedAccess sample_access() {
    ResolvedAccess access;
    // The order of these three grants fixes the indexes 0, 1 and 2 that the cases below use.
    access.allowed_commands.insert("plugin:window|set_title",
                                   {local_grant({"main"}),
                                    remote_grant("https://*.example.com/*", {}, {"view*"}),
                                    remote_grant("https://example.com/*", {"main"})});
    access.allowed_commands.insert("plugin:window|close",
                                   {local_grant({"*"}), remote_grant("https://*/*", {"*"})});
    access.denied_commands.insert("plugin:window|close", {remote_grant("https://bad.example.com/*", {"nobody"})});
    access.allowed_commands.insert("plugin:window|hide", {local_grant({"*"})});
    // No window is named nobody, yet this local refusal removes hide for local pages, as the hide
    // cases expect.
    access.denied_commands.insert("plugin:window|hide", {local_grant({"nobody"})});
    // A command allowed with an empty grant list still resolves to no answer.
    access.allowed_commands.insert("plugin:window|minimize", {});
    return access;
}

const PageOrigin local_page = PageOrigin::local();

PageOrigin remote_page(std::string url) { return PageOrigin::remote(std::move(url)); }

TEST(CommandAuthority, DecidesOverAGrantTable) {
    // Built from its own copy of the sample, so the expected answers can be taken from a second,
    // equal copy.
    const CommandAuthority authority{ManifestMap{}, sample_access()};
    const ResolvedAccess table = sample_access();
    // find is dereferenced without a null check; the key is present in the sample.
    const auto& set_title = *table.allowed_commands.find("plugin:window|set_title");
    const auto& close = *table.allowed_commands.find("plugin:window|close");

    struct Case {
        std::string_view command;
        std::string_view window;
        std::string_view webview;
        PageOrigin origin;
        std::optional<std::vector<ResolvedCommand>> answer;
    };
    const Case cases[] = {
        {"plugin:window|set_title", "main", "main", local_page, std::vector{set_title[0]}},
        {"plugin:window|set_title", "other", "other", local_page, std::nullopt},
        // a web-view label alone is enough
        {"plugin:window|set_title", "other", "view-1", remote_page("https://a.example.com/"), std::vector{set_title[1]}},
        {"plugin:window|set_title", "main", "view-1", remote_page("https://example.com/x"), std::vector{set_title[2]}},
        {"plugin:window|set_title", "main", "view-1", remote_page("https://a.example.com/x"),
         std::vector{set_title[1]}},
        {"plugin:window|set_title", "main", "main", remote_page("https://other.org/"), std::nullopt},
        {"plugin:window|set_title", "other", "other", remote_page("https://example.com/"), std::nullopt},
        // a local grant never reaches a remote page and the other way round
        {"plugin:window|set_title", "main", "main", remote_page("https://main.example.com/"), std::nullopt},
        {"plugin:window|close", "main", "main", local_page, std::vector{close[0]}},
        {"plugin:window|close", "w", "v", remote_page("https://good.example.com/"), std::vector{close[1]}},
        // refused for that origin even though the refusal's labels do not fit
        {"plugin:window|close", "w", "v", remote_page("https://bad.example.com/"), std::nullopt},
        // a refusal for another origin leaves the grants alone
        {"plugin:window|close", "w", "v", local_page, std::vector{close[0]}},
        {"plugin:window|hide", "main", "main", local_page, std::nullopt},
        {"plugin:window|hide", "main", "main", remote_page("https://example.com/"), std::nullopt},
        {"plugin:window|minimize", "main", "main", local_page, std::nullopt},
        {"plugin:window|maximize", "main", "main", local_page, std::nullopt},
        {"plugin:window|set_title ", "main", "main", local_page, std::nullopt},
        {"set_title", "main", "main", local_page, std::nullopt},
        {"", "main", "main", local_page, std::nullopt},
        {"plugin:window|close", "w", "v", remote_page("not a url"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The answers compare by value, so the grant list, including its order, must equal the
        // expectation.
        const auto answer = authority.resolve_access(c.command, c.window, c.webview, c.origin);
        EXPECT_EQ(answer, c.answer) << c.command << " " << c.window << " " << c.webview << " " << c.origin.url;
    }
}

TEST(CommandAuthority, AnswerCopiesShareTheCompiledPattern) {
    const CommandAuthority authority{ManifestMap{}, sample_access()};
    // The labels x and view fit only the web-view grant view*, which gives exactly one grant.
    const auto answer = authority.resolve_access("plugin:window|set_title", "x", "view", remote_page("https://a.example.com/"));
    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->size(), 1U);
    const auto& stored = (*authority.allowed_commands.find("plugin:window|set_title"))[1];
    // Pointer identity: the answer shares the stored compiled pattern rather than holding a new
    // one.
    EXPECT_EQ((*answer)[0].context.pattern.get(), stored.context.pattern.get());
}

TEST(CommandAuthority, AnEmptyTableGrantsNothing) {
    const CommandAuthority authority{ManifestMap{}, ResolvedAccess{}};
    // This includes the empty command and a command that no table mentions.
    for (const std::string_view command : {"", "plugin:window|set_title", "set_title", "plugin:tray|new"}) {
        EXPECT_FALSE(authority.resolve_access(command, "main", "main", local_page).has_value());
        EXPECT_FALSE(authority.resolve_access(command, "main", "main", remote_page("https://example.com/")));
    }
}

TEST(CommandAuthority, TakesOverTheTableAndMakesOneStateTablePerCommandScope) {
    ResolvedAccess access = sample_access();
    access.command_scopes.insert(9, ResolvedScope{{nlohmann::json{{"path", "$HOME/*"}}}, {}});
    access.command_scopes.insert(2, ResolvedScope{});
    access.global_scopes.insert("fs", ResolvedScope{{}, {nlohmann::json("x")}});
    access.has_app_manifest = true;
    ManifestMap manifests;
    manifests.insert("core", PermissionManifest{});

    const CommandAuthority authority{manifests, access};
    EXPECT_EQ(authority.manifests, manifests);
    EXPECT_EQ(authority.allowed_commands, access.allowed_commands);
    EXPECT_EQ(authority.denied_commands, access.denied_commands);
    EXPECT_EQ(authority.command_scopes, access.command_scopes);
    EXPECT_EQ(authority.global_scopes, access.global_scopes);
    EXPECT_TRUE(authority.has_app_manifest);

    // command_scope_states gets one empty state table per command_scopes key, visited in ascending
    // order, so 2 comes before 9 even though 9 was inserted first. A global scope still leaves the
    // global state table empty.
    std::vector<std::uint64_t> state_keys;
    for (const auto& [key, table] : authority.command_scope_states) {
        state_keys.push_back(key);
        EXPECT_TRUE(table.values.empty());
    }
    EXPECT_EQ(state_keys, (std::vector<std::uint64_t>{2, 9}));
    EXPECT_TRUE(authority.global_scope_states.values.empty());
}

TEST(CommandAuthority, AnEmptyTableMakesNoScopeState) {
    const CommandAuthority authority{ManifestMap{}, ResolvedAccess{}};
    EXPECT_TRUE(authority.command_scope_states.empty());
    EXPECT_TRUE(authority.global_scope_states.values.empty());
    EXPECT_FALSE(authority.has_app_manifest);
}

TEST(CommandAuthority, MovesWhole) {
    CommandAuthority first{ManifestMap{}, sample_access()};
    // After the move, the new object still answers close locally and equals a freshly built
    // authority.
    const CommandAuthority moved{std::move(first)};
    EXPECT_TRUE(moved.resolve_access("plugin:window|close", "main", "main", local_page).has_value());
    EXPECT_EQ(moved, (CommandAuthority{ManifestMap{}, sample_access()}));
}

}  // namespace
}  // namespace nuvra::acl
