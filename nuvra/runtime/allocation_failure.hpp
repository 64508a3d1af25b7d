#pragma once
// Linking nuvra_runtime replaces the global allocation functions: a failed allocation of any size
// writes "memory allocation of N bytes failed" and a line end on standard error and ends the process
// at once, without unwinding and without the fatal stop's exit code.
#include <cstddef>

namespace nuvra::runtime {

[[noreturn]] void allocation_failed(std::size_t size) noexcept;

}  // namespace nuvra::runtime
