#pragma once
// Threads with a name and a stack size of their own, and a join that reports a failed thread.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::runtime {

// What a joiner sees of a thread that ended by a fatal stop.
struct ThreadFailed {};

namespace detail {

// The work a thread runs; move-only, so a body may own what it captures.
struct ThreadTask {
  virtual ~ThreadTask() = default;
  virtual void run() = 0;
};

template <typename F>
struct ThreadTaskOf final : ThreadTask {
  explicit ThreadTaskOf(F f) : fn(std::move(f)) {}
  void run() override { fn(); }
  F fn;
};

// The untyped core: creates the thread (stack reserved, not committed) and runs body on it with
// the thread's name set for stop texts and, cut to what the system allows, as its OS description.
class ThreadHandle {
 public:
  static tl::expected<ThreadHandle, OsError> spawn(std::string name, std::size_t stack_size,
                                                   std::unique_ptr<ThreadTask> body);
  ThreadHandle(ThreadHandle&&) noexcept;
  ThreadHandle& operator=(ThreadHandle&&) noexcept;
  ~ThreadHandle();
  // Waits without a time limit; false when the thread ended by a fatal stop. A handle let go
  // of without a join leaves its thread running on its own.
  bool join();

 private:
  struct State;
  explicit ThreadHandle(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace detail

// A running thread whose result is handed over at the join.
template <typename T>
class JoinHandle {
 public:
  tl::expected<T, ThreadFailed> join() {
    if (!handle_.join() || !slot_->has_value()) return tl::unexpected(ThreadFailed{});
    return std::move(**slot_);
  }

 private:
  template <typename F>
  friend auto spawn_named(std::string name, std::size_t stack_size, F body)
      -> tl::expected<JoinHandle<std::invoke_result_t<F>>, OsError>;
  JoinHandle(detail::ThreadHandle handle, std::shared_ptr<std::optional<T>> slot)
      : handle_(std::move(handle)), slot_(std::move(slot)) {}
  detail::ThreadHandle handle_;
  std::shared_ptr<std::optional<T>> slot_;
};

// The stack size the application's start-up thread asks for.
inline constexpr std::size_t eight_mib = 8 * 1024 * 1024;

// Starts body on a new thread called name with a stack of stack_size bytes, whatever the process
// default. The result slot is shared by both sides and released by whichever lets go last.
template <typename F>
auto spawn_named(std::string name, std::size_t stack_size, F body)
    -> tl::expected<JoinHandle<std::invoke_result_t<F>>, OsError> {
  using T = std::invoke_result_t<F>;
  auto slot = std::make_shared<std::optional<T>>();
  auto run = [slot, body = std::move(body)]() mutable { slot->emplace(body()); };
  auto handle = detail::ThreadHandle::spawn(
      std::move(name), stack_size,
      std::make_unique<detail::ThreadTaskOf<decltype(run)>>(std::move(run)));
  if (!handle) return tl::unexpected(std::move(handle.error()));
  return JoinHandle<T>(std::move(*handle), std::move(slot));
}

}  // namespace nuvra::runtime
