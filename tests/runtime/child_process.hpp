#pragma once
// Runs a program as a child process and collects exactly what it wrote and how it ended.
#include <string>
#include <vector>

namespace nuvra::runtime::testing {

enum class StderrKind { pipe, closed, broken_pipe };

struct ChildOptions {
  StderrKind stderr_kind = StderrKind::pipe;
  long stack_limit = 0;  // RLIMIT_STACK soft limit for the child, 0: inherited
};

struct ChildResult {
  std::string out;
  std::string err;
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal killed it
  std::string sanitizer_log;  // what AddressSanitizer reported, kept off the child's stderr
};

// In sanitizer builds the child runs with allocator_may_return_null=1, so that a huge malloc
// answers null as glibc's does rather than ending the process with the sanitizer's own report,
// and with log_path set, so that the sanitizer's notes (it warns on every refused allocation)
// neither mix into the exact standard error nor die of SIGPIPE on a closed pipe.

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace nuvra::runtime::testing
