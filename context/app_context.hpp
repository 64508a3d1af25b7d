#pragma once
// The compiled-in application context.
#include "nuvra/app/app_context.hpp"
#include "nuvra/assets/asset_table.hpp"

namespace korvane {

// Builds the context from the compiled-in values; takes ownership of `assets`. A compiled-in
// text that does not parse is a fatal stop of the calling thread.
[[nodiscard]] nuvra::app::AppContext build_app_context(nuvra::assets::AssetTable assets);

}  // namespace korvane
