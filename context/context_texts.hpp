#pragma once
// Internal to the context build: the compiled-in texts it parses, as one record, so that the
// build can be driven with other texts.
#include <string_view>

#include "nuvra/app/app_context.hpp"
#include "nuvra/assets/asset_table.hpp"

namespace korvane::detail {

struct ContextTexts {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view frontend;  // the production origin followed by "/"
  std::string_view icon_path;
};

// The texts compiled into this program.
[[nodiscard]] ContextTexts compiled_in_texts();

[[nodiscard]] nuvra::app::AppContext build_app_context_from(const ContextTexts& texts,
                                                            nuvra::assets::AssetTable assets);

}  // namespace korvane::detail
