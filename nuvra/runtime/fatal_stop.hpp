#pragma once
// The fatal stop: the one way the program ends on an error it cannot answer.
#include <cstdint>
#include <string_view>

namespace nuvra::runtime {

// Where a stop is reported, printed as "file:line:column".
struct SourcePosition {
  std::string_view file;
  std::uint32_t line;
  std::uint32_t column;
};

// Writes "\nthread '<name>' panicked at <file>:<line>:<column>:\n<message>\n" on standard error
// (a missing or broken standard error is ignored). On the main thread the process then ends with
// exit code 101; on a thread made by spawn_named the thread unwinds and its joiner sees "failed".
// The unwinding is an exception of a private type: a catch (...) that does not rethrow, or a
// noexcept frame, between the stop and the thread's start would keep it from reaching the joiner.
[[noreturn]] void fatal_stop(SourcePosition where, std::string_view message);

// The exit code of every fatal stop.
inline constexpr int fatal_exit_code = 101;

// Writes text on standard error as one write, ignoring every failure (no standard error, a closed
// pipe): stops must end the same way whether or not anyone reads them.
void write_stderr(std::string_view text) noexcept;

// The name stop texts use for the calling thread: "main" on the main thread, the full name given
// to spawn_named on its threads, "<unnamed>" elsewhere.
std::string_view current_thread_name() noexcept;

}  // namespace nuvra::runtime
