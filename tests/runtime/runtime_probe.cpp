// A program that does one runtime thing chosen by argv[1], for the tests to watch from outside:
// its exact standard output and error and how it ends.
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "nuvra/runtime/fatal_stop.hpp"
#include "nuvra/runtime/named_thread.hpp"

namespace {

using nuvra::runtime::fatal_stop;
using nuvra::runtime::spawn_named;

constexpr std::size_t huge = std::size_t{1} << 60;

// Prints on destruction, to show that a stop unwinds what the thread built.
struct Built {
  ~Built() { std::fputs("released\n", stdout); }
};

std::string own_comm() {
  std::ifstream comm("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/comm");
  std::string line;
  std::getline(comm, line);
  return line;
}

std::size_t own_stack_size() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

int main_stop() {
  fatal_stop({"src/lib", 42, 14}, "unable to create thread with 8MiB stack: probe (os error 11)");
}

int thread_stop() {
  auto handle = spawn_named("generated nuvra context creation", nuvra::runtime::eight_mib, []() -> int {
    std::printf("comm=%s\n", own_comm().c_str());
    Built built;
    fatal_stop({"src/lib", 42, 14}, "called `Result::unwrap()` on an `Err` value: probe");
  });
  if (!handle) return 2;
  std::printf("join=%s\n", handle->join() ? "ok" : "failed");
  return 0;
}

int stack_sizes() {
  auto named = spawn_named("stack probe", nuvra::runtime::eight_mib, [] { return own_stack_size(); });
  if (!named) return 2;
  const auto named_size = named->join();
  std::size_t plain_size = 0;
  std::thread([&] { plain_size = own_stack_size(); }).join();
  std::printf("named=%zu\nplain=%zu\n", named_size.value_or(0), plain_size);
  return 0;
}

// Each reports what it got back if the allocation did not stop the process.
int report(const void* p) {
  std::puts(p == nullptr ? "null" : "allocated");
  return 0;
}

int new_plain() try { return report(::operator new(huge)); } catch (const std::bad_alloc&) {
  std::puts("bad_alloc");
  return 0;
}

int new_array() try { return report(::operator new[](huge)); } catch (const std::bad_alloc&) {
  std::puts("bad_alloc");
  return 0;
}

int new_aligned() try {
  return report(::operator new(huge, std::align_val_t{64}));
} catch (const std::bad_alloc&) {
  std::puts("bad_alloc");
  return 0;
}

int new_nothrow() { return report(::operator new(huge, std::nothrow)); }
int new_aligned_nothrow() { return report(::operator new[](huge, std::align_val_t{64}, std::nothrow)); }

struct Mode {
  std::string_view name;
  int (*run)();
};

constexpr Mode modes[] = {
    {"main-stop", main_stop},     {"thread-stop", thread_stop},
    {"stack-sizes", stack_sizes}, {"new", new_plain},
    {"new-array", new_array},     {"new-aligned", new_aligned},
    {"new-nothrow", new_nothrow}, {"new-aligned-nothrow", new_aligned_nothrow},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const Mode& mode : modes) {
    if (mode.name == argv[1]) return mode.run();
  }
  return 2;
}
