#include "nuvra/runtime/named_thread.hpp"

#include <algorithm>

#include "nuvra/runtime/thread_stop.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <pthread.h>
#endif

namespace nuvra::runtime::detail {

namespace {

// What the new thread owns from its first instruction on.
struct Start {
  std::string name;
  std::unique_ptr<ThreadTask> body;
};

// Runs the body as a named thread; false when a fatal stop ended it. Everything the body
// captured is released before the thread stops counting as named, so a stop in a destructor
// still names it.
bool run_named(Start& start) noexcept {
  set_named_thread(&start.name);
  bool ran_to_end = true;
  try {
    start.body->run();
  } catch (const ThreadStop&) {
    ran_to_end = false;
  }
  start.body.reset();
  set_named_thread(nullptr);
  return ran_to_end;
}

#ifdef _WIN32

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// SetThreadDescription exists from Windows 10 1607 on; older systems simply get no description.
bool set_os_description(const std::string& name) {
  static const auto set_description = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description == nullptr) return false;
  const int size = static_cast<int>(name.size());
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, name.data(), size, nullptr, 0)),
                    L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), size, wide.data(), static_cast<int>(wide.size()));
  return SUCCEEDED(set_description(GetCurrentThread(), wide.c_str()));
}

DWORD WINAPI thread_main(LPVOID arg) noexcept {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  set_os_description(start->name);
  return run_named(*start) ? 0 : 1;
}

#else

// The kernel keeps 15 bytes of a thread's name; the cut backs off to a whole UTF-8 character.
constexpr std::size_t os_name_limit = 15;

void set_os_description(const std::string& name) {
  std::size_t end = std::min(name.size(), os_name_limit);
  if (end < name.size()) {
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u) --end;
  }
  char cut[os_name_limit + 1] = {};
  name.copy(cut, end);
#ifdef __APPLE__
  pthread_setname_np(cut);
#else
  pthread_setname_np(pthread_self(), cut);
#endif
}

// Any non-null value: the thread ended by a fatal stop.
char failed_marker;

void* thread_main(void* arg) noexcept {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  set_os_description(start->name);
  return run_named(*start) ? nullptr : &failed_marker;
}

#endif

}  // namespace

struct ThreadHandle::State {
#ifdef _WIN32
  HANDLE thread = nullptr;
#else
  pthread_t thread{};
#endif
  bool joined = false;
  bool ran_to_end = false;

  void detach() noexcept {
    if (joined) return;
#ifdef _WIN32
    CloseHandle(thread);
#else
    pthread_detach(thread);
#endif
    joined = true;
  }
};

ThreadHandle::ThreadHandle(std::unique_ptr<State> state) : state_(std::move(state)) {}
ThreadHandle::ThreadHandle(ThreadHandle&&) noexcept = default;

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
  if (this != &other) {
    if (state_) state_->detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

ThreadHandle::~ThreadHandle() {
  if (state_) state_->detach();
}

tl::expected<ThreadHandle, OsError> ThreadHandle::spawn(std::string name, std::size_t stack_size,
                                                        std::unique_ptr<ThreadTask> body) {
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  auto state = std::make_unique<State>();
#ifdef _WIN32
  // The size is reserved address space; pages are committed as the stack grows.
  state->thread = CreateThread(nullptr, stack_size, thread_main, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (state->thread == nullptr) return tl::unexpected(last_os_error());
#else
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return tl::unexpected(os_error_from_code(rc));
  // The requested size, whatever RLIMIT_STACK made the process default; mmap leaves the pages
  // uncommitted until they are touched.
  int rc = pthread_attr_setstacksize(&attr, std::max(stack_size, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
  if (rc == 0) rc = pthread_create(&state->thread, &attr, thread_main, start.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return tl::unexpected(os_error_from_code(rc));
#endif
  start.release();  // the thread owns it now
  return ThreadHandle(std::move(state));
}

bool ThreadHandle::join() {
  if (!state_) return false;
  State& s = *state_;
  if (s.joined) return s.ran_to_end;
#ifdef _WIN32
  WaitForSingleObject(s.thread, INFINITE);
  DWORD code = 1;
  GetExitCodeThread(s.thread, &code);
  CloseHandle(s.thread);
  s.ran_to_end = code == 0;
#else
  void* result = nullptr;
  pthread_join(s.thread, &result);
  s.ran_to_end = result == nullptr;
#endif
  s.joined = true;
  return s.ran_to_end;
}

}  // namespace nuvra::runtime::detail
