/*
 * Decides which stored grants let a page command run. resolve_access first looks up the refusals
 * for the command: any refusal whose context reaches the page's origin refuses outright, whatever
 * the labels. It then keeps each allowed grant whose context reaches the origin and whose window
 * or web-view patterns match the labels, using glob_matches. GrantContext::remote compiles its
 * pattern once and shares the result among copies. The constructor moves the resolved table in and
 * gives each command scope key an empty state table.
 */
#include "nuvra/acl/authority.hpp"

#include <algorithm>
#include <utility>

#include "nuvra/acl/glob.hpp"

namespace nuvra::acl {
namespace {

// A local page is reached only by local contexts. A remote page is reached only by a remote
// context that holds a compiled pattern matching the page's serialised URL; a remote context with
// a null pattern reaches nothing.
bool origin_applies(const GrantContext& context, const PageOrigin& origin) {
    if (origin.kind == PageOrigin::Kind::local) {
        return context.kind == GrantContext::Kind::local;
    }
    return context.kind == GrantContext::Kind::remote && context.pattern != nullptr &&
           url_pattern_matches(*context.pattern, origin.url);
}

// Either label list is enough: a grant applies when any web-view pattern matches the web-view
// label or any window pattern matches the window label. A grant with both lists empty never
// applies, because any_of over an empty range is false.
bool labels_apply(const ResolvedCommand& grant, std::string_view window_label, std::string_view webview_label) {
    auto matches = [](std::string_view label) {
        return [label](const std::string& pattern) { return glob_matches(pattern, label); };
    };
    return std::any_of(grant.webview_patterns.begin(), grant.webview_patterns.end(), matches(webview_label)) ||
           std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(), matches(window_label));
}

}  // namespace

GrantContext GrantContext::local() { return {}; }

// A pattern that fails to compile is passed back as its UrlPatternError and yields no context, so
// no remote grant exists without a usable pattern.
tl::expected<GrantContext, UrlPatternError> GrantContext::remote(std::string_view pattern_text) {
    auto compiled = parse_url_pattern(pattern_text);
    if (!compiled) {
        return tl::unexpected(compiled.error());
    }
    return GrantContext{Kind::remote, std::string{pattern_text},
                        std::make_shared<const UrlPattern>(std::move(*compiled))};
}

CommandAuthority::CommandAuthority(ManifestMap manifest_map, ResolvedAccess access)
    : manifests(std::move(manifest_map)),
      allowed_commands(std::move(access.allowed_commands)),
      denied_commands(std::move(access.denied_commands)),
      command_scopes(std::move(access.command_scopes)),
      global_scopes(std::move(access.global_scopes)),
      has_app_manifest(access.has_app_manifest) {
    // Every key of command_scopes gets its own empty state table here, so a scope key taken from a
    // grant always finds a table in command_scope_states.
    command_scope_states.reserve(command_scopes.size());
    for (const auto& [key, scope] : command_scopes) {
        command_scope_states.insert(key, ScopeStateTable{});
    }
}

std::optional<std::vector<ResolvedCommand>> CommandAuthority::resolve_access(std::string_view command,
                                                                             std::string_view window_label,
                                                                             std::string_view webview_label,
                                                                             const PageOrigin& origin) const {
    // A refusal that reaches the page's origin wins over any grant.
    if (const auto* refusals = denied_commands.find(command)) {
        // Refusals are tested only on their context and never on labels, so a refusal limited to
        // some window patterns still refuses in every window.
        if (std::any_of(refusals->begin(), refusals->end(),
                        [&](const ResolvedCommand& refusal) { return origin_applies(refusal.context, origin); })) {
            return std::nullopt;
        }
    }
    const auto* grants = allowed_commands.find(command);
    if (grants == nullptr) {
        return std::nullopt;
    }
    // Matching grants are copied in stored order, so the caller sees them in the same order as the
    // table and can read their scope_key values.
    std::vector<ResolvedCommand> kept;
    for (const ResolvedCommand& grant : *grants) {
        if (origin_applies(grant.context, origin) && labels_apply(grant, window_label, webview_label)) {
            kept.push_back(grant);
        }
    }
    // A command that has grants, none of which fit this origin and these labels, is refused
    // exactly as if it had no entry.
    if (kept.empty()) {
        return std::nullopt;
    }
    return kept;
}

}  // namespace nuvra::acl
