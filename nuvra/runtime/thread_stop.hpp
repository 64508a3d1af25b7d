#pragma once
// Private to nuvra_runtime: how a fatal stop and the named threads meet.
#include <string>

namespace nuvra::runtime::detail {

// Thrown by a fatal stop on a named thread and caught only by that thread's body wrapper, so the
// thread's work unwinds and releases what it built. Not derived from std::exception on purpose.
struct ThreadStop {};

// Marks the calling thread as a named thread called *name (null: no longer one). The string
// must outlive the mark.
void set_named_thread(const std::string* name) noexcept;

// True when the calling thread is a named thread, whose stops unwind instead of ending the process.
bool on_named_thread() noexcept;

}  // namespace nuvra::runtime::detail
