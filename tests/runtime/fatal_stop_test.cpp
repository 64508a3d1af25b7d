#include "nuvra/runtime/fatal_stop.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "child_process.hpp"

namespace nuvra::runtime {
namespace {

using testing::ChildOptions;
using testing::run_child;
using testing::StderrKind;

constexpr const char* probe = NUVRA_RUNTIME_PROBE;

const std::string main_stop_text =
    "\nthread 'main' panicked at src/lib:42:14:\n"
    "unable to create thread with 8MiB stack: probe (os error 11)\n";
const std::string thread_stop_text =
    "\nthread 'generated nuvra context creation' panicked at src/lib:42:14:\n"
    "called `Result::unwrap()` on an `Err` value: probe\n";
// The OS keeps the first 15 bytes of the name; the stop text has all 32.
const std::string thread_stop_out = "comm=generated nuvra\nreleased\njoin=failed\n";
const std::string huge_failed = "memory allocation of 1152921504606846976 bytes failed\n";

struct StopCase {
  const char* mode;
  StderrKind stderr_kind;
  std::string out;
  std::string err;  // checked only when stderr is readable
  int exit_code;    // -1: killed by SIGABRT instead
};

class Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Stop, WritesItsTextAndEndsWithItsStatus) {
  const StopCase& c = GetParam();
  const auto result = run_child({probe, c.mode}, ChildOptions{c.stderr_kind, 0});
  SCOPED_TRACE(result.sanitizer_log);
  EXPECT_EQ(result.out, c.out);
  if (c.stderr_kind == StderrKind::pipe) {
    EXPECT_EQ(result.err, c.err);
  }
  if (c.exit_code >= 0) {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code);
  } else {
    EXPECT_EQ(result.signal, SIGABRT);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Probe, Stop,
    ::testing::Values(
        StopCase{"main-stop", StderrKind::pipe, "", main_stop_text, 101},
        StopCase{"main-stop", StderrKind::closed, "", "", 101},
        StopCase{"main-stop", StderrKind::broken_pipe, "", "", 101},
        StopCase{"thread-stop", StderrKind::pipe, thread_stop_out, thread_stop_text, 0},
        StopCase{"thread-stop", StderrKind::closed, thread_stop_out, "", 0},
        // The thread goes on after its write hit the closed pipe: no SIGPIPE may be left over.
        StopCase{"thread-stop", StderrKind::broken_pipe, thread_stop_out, "", 0},
        StopCase{"new", StderrKind::pipe, "", huge_failed, -1},
        StopCase{"new-array", StderrKind::pipe, "", huge_failed, -1},
        StopCase{"new-aligned", StderrKind::pipe, "", huge_failed, -1},
        StopCase{"new", StderrKind::closed, "", "", -1},
        StopCase{"new", StderrKind::broken_pipe, "", "", -1},
        // Callers of the nothrow forms asked to handle the failure themselves.
        StopCase{"new-nothrow", StderrKind::pipe, "null\n", "", 0},
        StopCase{"new-aligned-nothrow", StderrKind::pipe, "null\n", "", 0}),
    [](const ::testing::TestParamInfo<StopCase>& test) {
      const StderrKind kind = test.param.stderr_kind;
      std::string name = std::string(test.param.mode) + "_" +
                         (kind == StderrKind::pipe     ? "pipe"
                          : kind == StderrKind::closed ? "closed"
                                                       : "broken_pipe");
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

TEST(AllocationFailure, IsInEveryProgramThatLinksTheRuntime) {
  // The link probe's own objects need nothing from the runtime's archive.
  const auto result = run_child({NUVRA_RUNTIME_LINK_PROBE});
  SCOPED_TRACE(result.sanitizer_log);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, huge_failed);
  EXPECT_EQ(result.signal, SIGABRT);
}

TEST(ThreadName, IsMainOnTheMainThreadAndUnnamedOnOthers) {
  EXPECT_EQ(current_thread_name(), "main");
  std::string_view other;
  std::thread([&] { other = current_thread_name(); }).join();
  EXPECT_EQ(other, "<unnamed>");
}

}  // namespace
}  // namespace nuvra::runtime
