#pragma once
// The setup hook: opens the window "main" on the production site, held to its origin.
#include <tl/expected.hpp>

#include "nuvra/app/error.hpp"

namespace nuvra::app {
class ShellApp;
}

namespace korvane {

tl::expected<void, nuvra::app::BoxedError> setup_main_window(nuvra::app::ShellApp& app);

}  // namespace korvane
