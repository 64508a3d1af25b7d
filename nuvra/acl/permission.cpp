/*
 * Builds the one-command allow or deny permission entries of the built-in groups. The identifier
 * is a prefix plus the command name with underscores turned into hyphens. The entry lists the
 * unchanged command name under the matching side.
 */
#include "nuvra/acl/permission.hpp"

#include <algorithm>

namespace nuvra::acl {

std::string command_permission_identifier(PermissionKind kind, std::string_view command) {
    const std::string_view prefix = kind == PermissionKind::allow ? "allow-" : "deny-";
    std::string identifier;
    identifier.reserve(prefix.size() + command.size());
    identifier.append(prefix);
    identifier.append(command);
    // Only the part after the prefix is rewritten. For example, allow with "read_file" gives
    // "allow-read-file".
    std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
    return identifier;
}

PermissionEntry command_permission(PermissionKind kind, std::string_view command) {
    PermissionEntry entry;
    entry.identifier = command_permission_identifier(kind, command);
    auto& commands = kind == PermissionKind::allow ? entry.allowed_commands : entry.denied_commands;
    // The command is stored in its original snake-case form; only the identifier uses hyphens.
    commands.emplace_back(command);
    return entry;
}

}  // namespace nuvra::acl
