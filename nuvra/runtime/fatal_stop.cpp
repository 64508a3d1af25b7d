#include "nuvra/runtime/fatal_stop.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "nuvra/runtime/thread_stop.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace nuvra::runtime {

namespace {

thread_local const std::string* named_thread = nullptr;

#ifdef _WIN32
// Static initialisation runs on the main thread.
const DWORD main_thread_id = GetCurrentThreadId();
bool on_main_thread() noexcept { return GetCurrentThreadId() == main_thread_id; }
#elif defined(__linux__)
bool on_main_thread() noexcept { return gettid() == getpid(); }
#else
const pthread_t main_thread_id = pthread_self();
bool on_main_thread() noexcept { return pthread_equal(pthread_self(), main_thread_id) != 0; }
#endif

#ifndef _WIN32
// Writes all of text to fd 2, giving up on the first error. A closed pipe must not kill the
// process: SIGPIPE is blocked on this thread for the write and, if the write raised it, taken
// back out of the pending set before the old mask returns.
void write_all_without_sigpipe(std::string_view text) noexcept {
  const int saved_errno = errno;
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  sigset_t old_mask;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);

  bool broken_pipe = false;
  while (!text.empty()) {
    const ssize_t n = ::write(2, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      broken_pipe = errno == EPIPE;
      break;  // EBADF (no standard error), EPIPE and the rest: the text is discarded
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }

  if (broken_pipe && !was_pending) {
    const timespec no_wait{};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved_errno;
}
#endif

}  // namespace

namespace detail {

void set_named_thread(const std::string* name) noexcept { named_thread = name; }
bool on_named_thread() noexcept { return named_thread != nullptr; }

}  // namespace detail

void write_stderr(std::string_view text) noexcept {
#ifdef _WIN32
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = text.size() > 0x7fffffffu ? 0x7fffffffu : static_cast<DWORD>(text.size());
    if (!WriteFile(err, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
#else
  write_all_without_sigpipe(text);
#endif
}

std::string_view current_thread_name() noexcept {
  if (named_thread != nullptr) return *named_thread;
  if (on_main_thread()) return "main";
  return "<unnamed>";
}

void fatal_stop(SourcePosition where, std::string_view message) {
  std::string text;
  text.reserve(64 + where.file.size() + message.size());
  text += "\nthread '";
  text += current_thread_name();
  text += "' panicked at ";
  text += where.file;
  text += ':';
  text += std::to_string(where.line);
  text += ':';
  text += std::to_string(where.column);
  text += ":\n";
  text += message;
  text += '\n';
  write_stderr(text);

  if (detail::on_named_thread()) throw detail::ThreadStop{};
  if (on_main_thread()) std::exit(fatal_exit_code);
  // A thread the runtime did not start has nobody to report to, and running the static
  // destructors under the feet of the main thread could change the exit code.
  std::_Exit(fatal_exit_code);
}

}  // namespace nuvra::runtime
