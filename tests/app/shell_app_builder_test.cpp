/*
 * Tests ShellAppBuilder: each create draws a new 20-character invoke key, set_setup_hook frees the
 * hook it replaces, and detail::run_app makes the fake backend, runs its loop and calls the hook
 * once the loop reports ready. The fake backend is reset before each test; it takes scripted
 * errors, exit codes and ready counts and records events in order. ShellAppBuilder::run returns a
 * ShellError when the backend or the loop fails, and otherwise ends the process. Death tests check
 * that the process exits with the loop's code, and that a failing hook ends it with code 101 and a
 * panic message. The last test pins how the webview install mode sets the browser folder variable.
 */
#include "nuvra/app/shell_app_builder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "nuvra/app/setup_hook.hpp"
#include "nuvra/app/shell_app.hpp"
#include "nuvra/app/webview_install.hpp"
#include "tests/app/fake_backend.hpp"

namespace nuvra::app {
namespace {

// Notes how often the hook it belongs to was called and whether what it captured was freed.
struct Probe {
  int calls = 0;
  int releases = 0;
};

// Move-only capture: a move takes the pointer, so only the last holder counts a release on
// destruction, and releases counts frees of the hook's state, not copies made along the way.
struct Capture {
  Probe* probe;
  explicit Capture(Probe* p) : probe(p) {}
  Capture(Capture&& other) noexcept : probe(std::exchange(other.probe, nullptr)) {}
  Capture& operator=(Capture&&) = delete;
  ~Capture() {
    if (probe != nullptr) ++probe->releases;
  }
};

// Each call bumps the probe and appends the event name to the fake's record, so the event order
// shows when the hook ran relative to the backend.
SetupHook probe_hook(Probe& probe, std::string event = "hook") {
  return SetupHook([capture = Capture(&probe), event](ShellApp&) -> tl::expected<void, BoxedError> {
    ++capture.probe->calls;
    fake::record().events.push_back(event);
    return {};
  });
}

struct HookFailure final : Error {
  std::string display() const override { return "no window for you"; }
  std::string debug() const override { return "HookFailure"; }
};

class ShellAppBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Threadsafe death tests re-run the test binary for the child, instead of forking a process
    // that may already hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake::reset();
    // Removes any inherited browser folder value so each test sees only what the run itself sets.
    unsetenv(browser_folder_variable);
  }
};

TEST_F(ShellAppBuilderTest, CreateDrawsAFreshInvokeKeyEachTime) {
  const auto a = ShellAppBuilder::create();
  const auto b = ShellAppBuilder::create();
  EXPECT_EQ(a.invoke_key().size(), 20u);
  EXPECT_EQ(b.invoke_key().size(), 20u);
  EXPECT_NE(a.invoke_key(), b.invoke_key());
}

TEST_F(ShellAppBuilderTest, SetupHookReleasesTheHookItReplacesWithoutCallingIt) {
  Probe first;
  Probe second;
  auto builder = ShellAppBuilder::create().set_setup_hook(probe_hook(first, "first"));
  EXPECT_EQ(first.releases, 0);
  // Replacing the hook destroys the first one at once, without calling it.
  builder = std::move(builder).set_setup_hook(probe_hook(second, "second"));
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.releases, 0);

  auto code = detail::run_app(std::move(builder), fake::make_context());
  ASSERT_TRUE(code.has_value());
  // The slot held exactly one hook: the second one, called once and then released.
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(first.releases, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.releases, 1);
  // The hook runs only after the backend reports ready, so its event comes last.
  EXPECT_EQ(fake::record().events,
            (std::vector<std::string>{"make_backend", "on_setup", "ready", "second"}));
}

TEST_F(ShellAppBuilderTest, TheDefaultHookDoesNothingAndSucceeds) {
  fake::script().exit_code = 0;
  auto code = detail::run_app(ShellAppBuilder::create(), fake::make_context());
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(fake::record().events, (std::vector<std::string>{"make_backend", "on_setup", "ready"}));
  EXPECT_TRUE(fake::record().windows.empty());
}

TEST_F(ShellAppBuilderTest, TheHookIsCalledOnceHoweverOftenTheLoopReportsReady) {
  Probe probe;
  // The fake reports ready three times, and the hook must still run only once.
  fake::script().ready_calls = 3;
  auto code = detail::run_app(ShellAppBuilder::create().set_setup_hook(probe_hook(probe)), fake::make_context());
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(probe.releases, 1);
}

TEST_F(ShellAppBuilderTest, ABackendThatCannotBeMadeIsTheResultAndNoHookRuns) {
  Probe probe;
  fake::script().make_error = ShellError(ShellError::Kind::NoBackend, "none here");
  auto builder = ShellAppBuilder::create().set_setup_hook(probe_hook(probe));
  const ShellError error = ShellAppBuilder::run(std::move(builder), fake::make_context());
  EXPECT_EQ(error.debug(), "NoBackend(\"none here\")");
  EXPECT_EQ(probe.calls, 0);
  // Even when no backend can be made, the hook's state is freed exactly once, without being
  // called.
  EXPECT_EQ(probe.releases, 1);
  EXPECT_EQ(fake::record().events, (std::vector<std::string>{"make_backend"}));
}

TEST_F(ShellAppBuilderTest, ALoopThatCannotStartIsTheResult) {
  Probe probe;
  fake::script().run_error = ShellError(ShellError::Kind::Io, "no display");
  const ShellError error =
      ShellAppBuilder::run(ShellAppBuilder::create().set_setup_hook(probe_hook(probe)), fake::make_context());
  EXPECT_EQ(error.kind(), ShellError::Kind::Io);
  EXPECT_EQ(probe.calls, 0);
}

TEST_F(ShellAppBuilderTest, TheAppGetsTheBuildersInvokeKey) {
  auto builder = ShellAppBuilder::create();
  const std::string key = builder.invoke_key();
  std::string seen;
  builder = std::move(builder).set_setup_hook(SetupHook([&seen](ShellApp& app) -> tl::expected<void, BoxedError> {
    seen = app.invoke_key();
    return {};
  }));
  ASSERT_TRUE(detail::run_app(std::move(builder), fake::make_context()).has_value());
  EXPECT_EQ(seen, key);
}

TEST_F(ShellAppBuilderTest, RunEndsTheProcessWithTheLoopsExitCode) {
  for (int code : {0, 3}) {
    fake::script().exit_code = code;
    // run does not return on success; the process exits with the loop's code, first 0 and then 3.
    EXPECT_EXIT((void)ShellAppBuilder::run(ShellAppBuilder::create(), fake::make_context()),
                ::testing::ExitedWithCode(code), "");
  }
}

TEST_F(ShellAppBuilderTest, AFailingHookIsAFatalStopWithTheSetupErrorsDisplayText) {
  auto builder = ShellAppBuilder::create().set_setup_hook(
      SetupHook([](ShellApp&) -> tl::expected<void, BoxedError> {
        return tl::unexpected(std::make_unique<HookFailure>());
      }));
  // A failing hook stops the process with code 101 and a panic line on stderr that names the
  // source location and the setup error's display text.
  EXPECT_EXIT((void)ShellAppBuilder::run(std::move(builder), fake::make_context()),
              ::testing::ExitedWithCode(101),
              "^\nthread 'main' panicked at nuvra/app/shell_app_builder\\.cpp:[0-9]+:[0-9]+:\n"
              "Failed to setup app: error encountered during setup hook: no window for you\n$");
}

TEST_F(ShellAppBuilderTest, OnlyAFixedRuntimePointsTheRuntimeAtAFolder) {
  struct Case {
    config::WebviewInstallMode mode;
    const char* inherited;  // the variable's value before the run, or null
    std::optional<std::string> at_make;
  };
  const auto here = std::filesystem::current_path();
  // Only FixedRuntime sets the variable, overriding any inherited value, and a relative folder is
  // resolved against the current directory; the other modes leave an inherited value as it was, or
  // the variable unset.
  const Case cases[] = {
      {{config::WebviewInstallMode::DownloadBootstrapper{true}}, nullptr, std::nullopt},
      {{config::WebviewInstallMode::DownloadBootstrapper{true}}, "/opt/inherited", "/opt/inherited"},
      {{config::WebviewInstallMode::Skip{}}, "/opt/inherited", "/opt/inherited"},
      {{config::WebviewInstallMode::OfflineInstaller{false}}, nullptr, std::nullopt},
      {{config::WebviewInstallMode::FixedRuntime{"/opt/runtime"}}, nullptr, "/opt/runtime"},
      {{config::WebviewInstallMode::FixedRuntime{"/opt/runtime"}}, "/opt/inherited", "/opt/runtime"},
      {{config::WebviewInstallMode::FixedRuntime{"runtime"}}, nullptr, (here / "runtime").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_make.value_or("(unset)"));
    // Reset for each case because the record accumulates across runs.
    fake::reset();
    if (c.inherited != nullptr) {
      setenv(browser_folder_variable, c.inherited, 1);
    } else {
      unsetenv(browser_folder_variable);
    }
    auto context = fake::make_context();
    context.settings.bundle.windows.webview_install_mode = c.mode;
    ASSERT_TRUE(detail::run_app(ShellAppBuilder::create(), std::move(context)).has_value());
    EXPECT_EQ(fake::record().browser_folder_at_make, c.at_make);
  }
  // Unset again so later tests do not inherit the last case's value.
  unsetenv(browser_folder_variable);
}

}  // namespace
}  // namespace nuvra::app
