// The start-up sequence: the context thread, its stops, and the hand-over to the platform.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/wait.h>

#include "context/app_context.hpp"
#include "context/context_texts.hpp"
#include "nuvra/app/setup_hook.hpp"
#include "nuvra/app/shell_app_builder.hpp"
#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/runtime/named_thread.hpp"
#include "nuvra/url/parsed_url.hpp"
#include "src/run.hpp"
#include "tests/support/regex_literal.hpp"
#include "src/setup_main_window.hpp"
#include "src/start_up.hpp"
#include "tests/app/fake_backend.hpp"

namespace korvane {
namespace {

using nuvra::app::AppContext;
using nuvra::assets::AssetTable;


// Threadsafe death tests re-run the test binary for each EXPECT_EXIT child instead of forking the
// current state, which matters here because these tests create threads. fake::reset clears the
// fake backend's script and record between tests.
class StartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake::reset();
  }
};

// What the context thread saw of itself.
struct ThreadView {
  std::string stop_name;
  std::string os_name;
  std::size_t stack_size = 0;
};
// Global because the context builder runs on another thread and takes only the assets, so it
// reports through this. The test that reads it clears it first.
ThreadView seen;

// Records the calling thread's name as the runtime and the OS each report it, plus its stack size,
// then builds the real context. If pthread_getattr_np fails, stack_size stays 0 and the range
// check below fails.
AppContext build_and_look(AssetTable assets) {
  seen.stop_name = std::string(nuvra::runtime::current_thread_name());
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.os_name = name;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen.stack_size);
    pthread_attr_destroy(&attr);
  }
  return build_app_context(std::move(assets));
}

// Starts from the compiled-in texts and swaps the frontend for one with a space in the host, so
// the build fails on the context thread.
AppContext build_with_malformed_frontend(AssetTable assets) {
  detail::ContextTexts texts = detail::compiled_in_texts();
  texts.frontend = "https://exa mple.com/";
  return detail::build_app_context_from(texts, std::move(assets));
}

// Same as above, but the trailing dot makes the version fail to parse instead.
AppContext build_with_malformed_version(AssetTable assets) {
  detail::ContextTexts texts = detail::compiled_in_texts();
  texts.version = "0.1.4.";
  return detail::build_app_context_from(texts, std::move(assets));
}

TEST_F(StartUp, TheContextIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
  seen = {};
  const AppContext context = detail::build_context_on_thread(nuvra::runtime::eight_mib, build_and_look);
  EXPECT_EQ(seen.stop_name, "generated nuvra context creation");
  // The kernel keeps the first 15 bytes of a thread's name.
  EXPECT_EQ(seen.os_name, "generated nuvra");
  // 8388608 is 8 × 1024 × 1024; the upper bound lets the reported size exceed the request by less
  // than 65536 bytes.
  EXPECT_GE(seen.stack_size, std::size_t{8388608});
  EXPECT_LT(seen.stack_size, std::size_t{8388608} + 65536);
  EXPECT_EQ(context.settings.identifier, "com.halvex.korvane");
  EXPECT_EQ(context.authority.manifests.size(), 10u);
}

TEST_F(StartUp, AThreadThatCannotBeCreatedIsStopOne) {
  // No system reserves this much address space for one stack.
  const std::size_t absurd = std::size_t{1} << 60;
  // A 2^60-byte stack request makes thread creation fail on the main thread, which stops with code
  // 101. The pattern leaves the OS error text and number open.
  EXPECT_EXIT((void)detail::build_context_on_thread(absurd, build_and_look), ::testing::ExitedWithCode(101),
              "^\nthread 'main' panicked at src/lib:42:14:\n"
              "unable to create thread with 8MiB stack: [^\n]+ \\(os error [0-9]+\\)\n$");
}

// A build failure on the context thread prints a stop named after that thread, with the parse
// error's debug text after unwrap, then a line saying the context panicked during creation.
TEST_F(StartUp, AFailedContextBuildPrintsTheThreadsStopThenStopTwo) {
  struct Case {
    detail::ContextBuild build;
    std::string debug;
  };
  // Each expected debug text comes from parsing the same bad string directly, so the test follows
  // the parsers' own debug form. regex_literal escapes it for the death-test pattern.
  const Case cases[] = {
      {build_with_malformed_frontend,
       std::string(nuvra::url::ParsedUrl::parse("https://exa mple.com/").error().debug())},
      {build_with_malformed_version, nuvra::assets::parse_version("0.1.4.").error().debug()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EXIT((void)detail::build_context_on_thread(nuvra::runtime::eight_mib, c.build),
                ::testing::ExitedWithCode(101),
                "^\nthread 'generated nuvra context creation' panicked at src/lib:42:14:\n"
                "called `Result::unwrap\\(\\)` on an `Err` value: " +
                    nuvra::test::regex_literal(c.debug) + "\nthe generated Nuvra `Context` panicked during creation\n$");
    // No window: the platform was never reached.
    EXPECT_EQ(fake::record().backends_made, 0);
  }
}

TEST_F(StartUp, APlatformThatCannotBuildTheApplicationIsStopThree) {
  // Scripting make_error makes the fake platform refuse to build the application; run then stops
  // with code 101 and the error's debug form.
  fake::script().make_error = nuvra::app::ShellError(nuvra::app::ShellError::Kind::NoBackend, "none in this test");
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(101),
              "^\nthread 'main' panicked at src/lib:43:10:\n"
              "failed to run Korvane: NoBackend\\(\"none in this test\"\\)\n$");
}

// The exit code the fake's run is scripted to return becomes the process's exit status, and
// nothing is written, as the empty pattern requires.
TEST_F(StartUp, RunHandsTheContextToThePlatformWhichEndsTheProcess) {
  fake::script().exit_code = 0;
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
  fake::script().exit_code = 7;
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(7), "^$");
}

TEST_F(StartUp, TheSetupHookOpensTheFrontendOfTheContext) {
  // Drives the setup hook through run_app directly, not in a death test, so the fake's record can
  // be read afterwards in this process.
  auto builder = nuvra::app::ShellAppBuilder::create().set_setup_hook(nuvra::app::SetupHook(setup_main_window));
  AppContext context = build_app_context(AssetTable{});
  // The frontend is read from the settings before the context is moved into run_app; the window's
  // start URL must equal it.
  const nuvra::url::ParsedUrl frontend =
      std::get<nuvra::url::ParsedUrl>(context.settings.build.frontend->where);

  ASSERT_TRUE(nuvra::app::detail::run_app(std::move(builder), std::move(context)).has_value());
  ASSERT_EQ(fake::record().windows.size(), 1u);
  const auto& window = fake::record().windows.front();
  EXPECT_EQ(window.label, "main");
  const auto* start = std::get_if<nuvra::app::StartUrl::External>(&window.start.where);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->url, frontend);
  EXPECT_EQ(start->url.scheme(), frontend.scheme());
  EXPECT_EQ(start->url.host_text(), frontend.host_text());
  EXPECT_EQ(start->url.port_or_default(), frontend.port_or_default());
  EXPECT_EQ(start->url.path(), "/");
  // The record keeps the order: backend made, then ready, then the main window created.
  EXPECT_EQ(fake::record().events, (std::vector<std::string>{"make_backend", "ready", "window:main"}));
}

struct Outcome {
  int exit_code = -1;
  std::string output;
};

// Runs a shell command and collects its standard output. exit_code stays -1 if popen fails or the
// child did not exit normally, for example when a signal killed it.
Outcome run_program(const std::string& command) {
  Outcome out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.output.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
  return out;
}

// The real entry point linked with no window backend stops with the platform's NoBackend error;
// with standard error closed it ends the same way.
TEST_F(StartUp, TheProgramWithoutABackendStopsWithFailedToRun) {
  // The helper binary is always checked; the installed program is checked only when the build
  // links no backend.
  std::vector<std::string> programs{std::string(NUVRA_BINARY_DIR) + "/tests/src/korvane_without_backend"};
#ifdef KORVANE_LINKS_NO_BACKEND
  programs.push_back(std::string(NUVRA_BINARY_DIR) + "/bin/korvane");
#endif
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    // With 2>&1 the stop message reaches the pipe. With 2>&- standard error is closed, and the
    // program must still end with 101 and print nothing.
    const Outcome shown = run_program(program + " 2>&1");
    EXPECT_EQ(shown.exit_code, 101);
    EXPECT_EQ(shown.output,
              "\nthread 'main' panicked at src/lib:43:10:\n"
              "failed to run Korvane: NoBackend(\"this build links no window backend\")\n");
    const Outcome silent = run_program(program + " 2>&-");
    EXPECT_EQ(silent.exit_code, 101);
    EXPECT_EQ(silent.output, "");
  }
}

}  // namespace
}  // namespace korvane
