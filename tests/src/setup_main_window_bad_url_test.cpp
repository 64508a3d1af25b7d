// setup_main_window compiled with a production address that does not parse.
#include <gtest/gtest.h>

#include "nuvra/app/shell_app.hpp"
#include "src/setup_main_window.hpp"
#include "tests/app/fake_backend.hpp"

namespace korvane {
namespace {

TEST(SetupMainWindowDeathTest, AnUnparsableProductionAddressIsAFatalStop) {
  nuvra::app::ShellApp app(std::make_unique<nuvra::app::AppContext>(fake::make_context()), nullptr,
                           "key");
  EXPECT_EXIT((void)setup_main_window(app), ::testing::ExitedWithCode(101),
              "^\nthread 'main' panicked at src/lib:23:32:\n"
              "the production URL must be valid: InvalidPort\n$");
}

}  // namespace
}  // namespace korvane
