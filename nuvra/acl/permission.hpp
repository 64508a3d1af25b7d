#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "nuvra/acl/sorted_map.hpp"

namespace nuvra::acl {

// The permission catalogue: per command group a manifest of permissions,
// each allowing or denying commands, and named groups of permissions.

// "linux" alone is a predefined macro in GNU modes.
enum class Platform : std::uint8_t { linux_os, macos, windows, android, ios };

struct PermissionEntry {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<nlohmann::json>> allowed_scopes;
    std::optional<std::vector<nlohmann::json>> denied_scopes;
    std::optional<std::vector<Platform>> platforms;
    std::optional<std::uint64_t> version;  // never 0 when present

    friend bool operator==(const PermissionEntry&, const PermissionEntry&) = default;
};

struct PermissionGroup {
    std::string identifier;
    std::string description;
    // Identifiers of the same manifest, or "<manifest key>:<group>" in an
    // umbrella manifest; kept in stored order.
    std::vector<std::string> members;

    friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

using PermissionMap = SortedMap<std::string, PermissionEntry>;
using PermissionGroupMap = SortedMap<std::string, PermissionGroup>;

struct PermissionManifest {
    std::optional<PermissionGroup> default_group;
    PermissionMap permissions;
    PermissionGroupMap groups;
    std::optional<nlohmann::json> scope_schema;

    friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

using ManifestMap = SortedMap<std::string, PermissionManifest>;

// The identifier rule of the built-in command groups: "allow-" or "deny-"
// and the snake-case command name with every "_" turned into "-"; the entry
// allows (or denies) exactly that one command and sets nothing else.
enum class PermissionKind : std::uint8_t { allow, deny };

[[nodiscard]] std::string command_permission_identifier(PermissionKind kind, std::string_view command);
[[nodiscard]] PermissionEntry command_permission(PermissionKind kind, std::string_view command);

}  // namespace nuvra::acl
