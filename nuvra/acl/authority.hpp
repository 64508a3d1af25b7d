#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include "nuvra/acl/permission.hpp"
#include "nuvra/acl/sorted_map.hpp"
#include "nuvra/acl/url_pattern.hpp"

namespace nuvra::acl {

// Which pages a grant or refusal applies to: the application's own pages, or
// remote pages whose URL matches a pattern. Copies share the compiled
// pattern.
struct GrantContext {
    enum class Kind : std::uint8_t { local, remote };

    Kind kind = Kind::local;
    std::string pattern_text;                  // remote only
    std::shared_ptr<const UrlPattern> pattern;  // remote only

    [[nodiscard]] static GrantContext local();
    [[nodiscard]] static tl::expected<GrantContext, UrlPatternError> remote(std::string_view pattern_text);

    friend bool operator==(const GrantContext& a, const GrantContext& b) {
        return a.kind == b.kind && a.pattern_text == b.pattern_text;
    }
};

struct ResolvedCommand {
    GrantContext context;
    std::vector<std::string> window_patterns;   // globs over window labels
    std::vector<std::string> webview_patterns;  // globs over web-view labels
    std::optional<std::uint64_t> scope_key;     // into command_scopes

    friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

struct ResolvedScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    friend bool operator==(const ResolvedScope&, const ResolvedScope&) = default;
};

using CommandGrantMap = SortedMap<std::string, std::vector<ResolvedCommand>>;
using CommandScopeMap = SortedMap<std::uint64_t, ResolvedScope>;
using GlobalScopeMap = SortedMap<std::string, ResolvedScope>;

// The grant table as resolved when the application is built.
struct ResolvedAccess {
    CommandGrantMap allowed_commands;
    CommandGrantMap denied_commands;
    CommandScopeMap command_scopes;
    GlobalScopeMap global_scopes;
    // Commands outside the "plugin:" groups are tested for local pages too.
    bool has_app_manifest = false;

    friend bool operator==(const ResolvedAccess&, const ResolvedAccess&) = default;
};

// Where a page command comes from, as the platform classes the page.
struct PageOrigin {
    enum class Kind : std::uint8_t { local, remote };

    Kind kind = Kind::local;
    std::string url;  // the remote page's serialised URL

    [[nodiscard]] static PageOrigin local() { return {}; }
    [[nodiscard]] static PageOrigin remote(std::string page_url) { return {Kind::remote, std::move(page_url)}; }

    friend bool operator==(const PageOrigin&, const PageOrigin&) = default;
};

// A lockable table of per-scope state. Moving one is only sound before it is
// shared, which is when authorities are built and handed over.
struct ScopeStateTable {
    std::mutex lock;
    std::unordered_map<std::string, nlohmann::json> values;

    ScopeStateTable() = default;
    ScopeStateTable(ScopeStateTable&& other) noexcept : values(std::move(other.values)) {}
    ScopeStateTable& operator=(ScopeStateTable&& other) noexcept {
        values = std::move(other.values);
        return *this;
    }
    ScopeStateTable(const ScopeStateTable&) = delete;
    ScopeStateTable& operator=(const ScopeStateTable&) = delete;
    ~ScopeStateTable() = default;

    friend bool operator==(const ScopeStateTable& a, const ScopeStateTable& b) { return a.values == b.values; }
};

using ScopeStateMap = SortedMap<std::uint64_t, ScopeStateTable>;

// The catalogue and the grant table every page command is tested against.
// The platform holds it behind its own lock; resolve_access only reads.
struct CommandAuthority {
    CommandAuthority(ManifestMap manifest_map, ResolvedAccess access);

    // The grants that let `command` run for this window, web view and page,
    // in stored order; nothing means refused.
    [[nodiscard]] std::optional<std::vector<ResolvedCommand>> resolve_access(std::string_view command,
                                                                             std::string_view window_label,
                                                                             std::string_view webview_label,
                                                                             const PageOrigin& origin) const;

    ManifestMap manifests;
    CommandGrantMap allowed_commands;
    CommandGrantMap denied_commands;
    CommandScopeMap command_scopes;
    GlobalScopeMap global_scopes;
    bool has_app_manifest = false;
    ScopeStateMap command_scope_states;
    ScopeStateTable global_scope_states;

    friend bool operator==(const CommandAuthority&, const CommandAuthority&) = default;
};

}  // namespace nuvra::acl
