/*
 * Tests how an allow or deny permission for a single command is named and built.
 */
#include "nuvra/acl/permission.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace nuvra::acl {
namespace {

// The identifier is allow- or deny- followed by the command with every underscore turned into a
// hyphen. So __x_ becomes allow---x-, and an empty command leaves just allow-.
TEST(CommandPermission, IdentifierIsThePrefixAndTheKebabForm) {
    struct Case {
        PermissionKind kind;
        std::string_view command;
        std::string_view identifier;
    };
    const Case cases[] = {
        {PermissionKind::allow, "set_title", "allow-set-title"},
        {PermissionKind::deny, "set_title", "deny-set-title"},
        {PermissionKind::allow, "set_as_windows_menu_for_nsapp", "allow-set-as-windows-menu-for-nsapp"},
        {PermissionKind::deny, "new", "deny-new"},
        {PermissionKind::allow, "", "allow-"},
        {PermissionKind::allow, "__x_", "allow---x-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_permission_identifier(c.kind, c.command), c.identifier) << c.command;
    }
}

// The entry carries that identifier. The command lands in allowed_commands for allow and in
// denied_commands for deny, and the other list stays empty.
TEST(CommandPermission, EntryNamesItsOneCommandOnTheRightSideAndNothingElse) {
    const PermissionEntry allow = command_permission(PermissionKind::allow, "emit_to");
    EXPECT_EQ(allow.identifier, "allow-emit-to");
    EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{"emit_to"});
    EXPECT_TRUE(allow.denied_commands.empty());

    const PermissionEntry deny = command_permission(PermissionKind::deny, "emit_to");
    EXPECT_EQ(deny.identifier, "deny-emit-to");
    EXPECT_TRUE(deny.allowed_commands.empty());
    EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"emit_to"});

    // Every optional field, from description to version, stays unset for both kinds.
    for (const PermissionEntry* entry : {&allow, &deny}) {
        EXPECT_FALSE(entry->description.has_value());
        EXPECT_FALSE(entry->allowed_scopes.has_value());
        EXPECT_FALSE(entry->denied_scopes.has_value());
        EXPECT_FALSE(entry->platforms.has_value());
        EXPECT_FALSE(entry->version.has_value());
    }
}

}  // namespace
}  // namespace nuvra::acl
