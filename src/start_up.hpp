#pragma once
// Internal to run: the context thread, with its stack size and build routine as parameters.
#include <cstddef>
#include <string_view>

#include "nuvra/app/app_context.hpp"
#include "nuvra/assets/asset_table.hpp"

namespace korvane::detail {

inline constexpr std::string_view context_thread_name = "generated nuvra context creation";

using ContextBuild = nuvra::app::AppContext (*)(nuvra::assets::AssetTable);

// Builds the context with `build` on a thread called context_thread_name with a stack of
// `stack_size` bytes and waits for it. A thread that cannot be created, or a build that ends in
// a fatal stop, stops the process.
[[nodiscard]] nuvra::app::AppContext build_context_on_thread(std::size_t stack_size,
                                                             ContextBuild build);

}  // namespace korvane::detail
