/*
 * Tests the display and debug texts that ShellError gives for each kind, and the Setup kind that
 * wraps another Error. Display adds a kind prefix for some kinds, shows only the detail for
 * others, and for WindowCreation ignores the detail. Debug writes the kind name with the detail as
 * a quoted, escaped string, or the bare name when the detail is empty.
 */
#include "nuvra/app/shell_error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nuvra::app {
namespace {

// Error with fixed texts, so the Setup wrapper's output can be matched exactly.
struct PlainError final : Error {
  std::string display() const override { return "the window would not open"; }
  std::string debug() const override { return "PlainError { code: 7 }"; }
};

TEST(ShellError, DisplayAndDebugTextOfEachKind) {
  struct Case {
    ShellError::Kind kind;
    std::string detail;
    std::string display;
    std::string debug;
  };
  // Note the pairs: WindowCreation with an empty detail gives the bare name in debug, and
  // WebviewCreation's debug escapes the quotes inside the detail.
  const Case cases[] = {
      {ShellError::Kind::Runtime, "Could not find the webview runtime, make sure it is installed",
       "runtime error: Could not find the webview runtime, make sure it is installed",
       "Runtime(\"Could not find the webview runtime, make sure it is installed\")"},
      {ShellError::Kind::Io, "Permission denied (os error 13)", "Permission denied (os error 13)",
       "Io(\"Permission denied (os error 13)\")"},
      {ShellError::Kind::WindowCreation, "", "failed to create window", "WindowCreation"},
      {ShellError::Kind::WindowCreation, "cannot open the display", "failed to create window",
       "WindowCreation(\"cannot open the display\")"},
      {ShellError::Kind::WebviewCreation, "no \"context\"", "failed to create webview: no \"context\"",
       "WebviewCreation(\"no \\\"context\\\"\")"},
      {ShellError::Kind::NoBackend, "this build links no window backend", "this build links no window backend",
       "NoBackend(\"this build links no window backend\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    const ShellError error(c.kind, c.detail);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.display(), c.display);
    EXPECT_EQ(error.debug(), c.debug);
  }
}

// Setup's display puts a fixed prefix before the wrapped error's display, and its debug nests the
// wrapped error's debug inside Setup(...).
TEST(ShellError, TheSetupKindShowsTheWrappedError) {
  const ShellError error = ShellError::setup(std::make_unique<PlainError>());
  EXPECT_EQ(error.kind(), ShellError::Kind::Setup);
  EXPECT_EQ(error.display(), "error encountered during setup hook: the window would not open");
  EXPECT_EQ(error.debug(), "Setup(PlainError { code: 7 })");
}

TEST(ShellError, SetupCanWrapAShellError) {
  const ShellError error =
      ShellError::setup(std::make_unique<ShellError>(ShellError::Kind::Runtime, "gone"));
  EXPECT_EQ(error.display(), "error encountered during setup hook: runtime error: gone");
  EXPECT_EQ(error.debug(), "Setup(Runtime(\"gone\"))");
  const ShellError copy = error;  // copies share the wrapped error
  EXPECT_EQ(copy.display(), error.display());
}

}  // namespace
}  // namespace nuvra::app
