/*
 * Times the access decision for one window command and the building of the permission catalogue
 * that decision consults. One case asks the program's own authority, whose grant table is empty.
 * Another builds a table by hand with 64 unrelated local grants plus a remote refusal and a remote
 * grant for the command asked about, so the lookup, the URL pattern and the label globs all run.
 * Each authority and origin is made once before the timed loop, so only resolve_access is measured
 * there. The last two cases time the catalogue build and the authority build themselves.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "context/manifests.hpp"
#include "nuvra/acl/authority.hpp"

namespace {

using nuvra::acl::CommandAuthority;
using nuvra::acl::GrantContext;
using nuvra::acl::PageOrigin;
using nuvra::acl::ResolvedAccess;
using nuvra::acl::ResolvedCommand;

// The program's own decision: the empty grant table.
void BM_ResolveAccessEmptyTable(benchmark::State& state) {
    const CommandAuthority authority = korvane::build_authority();
    const std::string command = "plugin:window|set_title";
    const PageOrigin origin = PageOrigin::local();
    for (auto _ : state) {
        benchmark::DoNotOptimize(authority.resolve_access(command, "main", "main", origin));
    }
}
BENCHMARK(BM_ResolveAccessEmptyTable);

// A decision that walks a refusal and a grant: remote page, URL pattern and
// label globs all evaluated.
void BM_ResolveAccessRemoteGrant(benchmark::State& state) {
    ResolvedAccess access;
    // Filler entries that enlarge the table the lookup must search, without matching the command
    // asked about.
    for (int i = 0; i < 64; ++i) {
        access.allowed_commands.insert("plugin:window|command_" + std::to_string(i),
                                       {ResolvedCommand{GrantContext::local(), {"main"}, {}, std::nullopt}});
    }
    access.denied_commands.insert("plugin:window|set_title",
                                  {ResolvedCommand{*GrantContext::remote("https://bad.example.com/*"), {"*"}, {}, {}}});
    access.allowed_commands.insert(
        "plugin:window|set_title",
        {ResolvedCommand{*GrantContext::remote("https://*.example.com/app/:page"), {"main*"}, {"view-?"}, {}}});
    const CommandAuthority authority{korvane::build_manifest_map(), std::move(access)};
    const PageOrigin origin = PageOrigin::remote("https://www.example.com/app/settings?tab=2");
    for (auto _ : state) {
        benchmark::DoNotOptimize(authority.resolve_access("plugin:window|set_title", "main", "view-1", origin));
    }
}
BENCHMARK(BM_ResolveAccessRemoteGrant);

void BM_BuildManifestMap(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::build_manifest_map());
    }
}
BENCHMARK(BM_BuildManifestMap);

void BM_BuildAuthority(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(korvane::build_authority());
    }
}
BENCHMARK(BM_BuildAuthority);

}  // namespace
