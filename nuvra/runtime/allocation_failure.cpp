// The global allocation functions, replaced so that no allocation failure unwinds: an
// infallible allocation that cannot be served stops the process on the spot. The nothrow forms
// keep their promise and answer nullptr, since their callers ask to handle the failure.
//
// Every executable that links nuvra_runtime asks the linker for nuvra_runtime_allocation (see
// CMakeLists.txt), so this member is always taken out of the archive, not only when some object
// before it happens to need operator new.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>

#include "nuvra/runtime/allocation_failure.hpp"
#include "nuvra/runtime/fatal_stop.hpp"

#ifdef _WIN32
#include <malloc.h>
#endif

namespace nuvra::runtime {

void allocation_failed(std::size_t size) noexcept {
  // Built on the stack: the heap is exactly what is missing.
  static constexpr char head[] = "memory allocation of ";
  static constexpr char tail[] = " bytes failed\n";
  char text[sizeof head + 20 + sizeof tail];
  std::size_t at = 0;
  for (const char c : std::string_view(head)) text[at++] = c;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + size % 10);
    size /= 10;
  } while (size != 0);
  while (count > 0) text[at++] = digits[--count];
  for (const char c : std::string_view(tail)) text[at++] = c;
  write_stderr(std::string_view(text, at));
  std::abort();
}

}  // namespace nuvra::runtime

extern "C" {
// The anchor the link option names; never called.
extern const char nuvra_runtime_allocation;
const char nuvra_runtime_allocation = 0;
}

namespace {

void* try_allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* try_allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
  return _aligned_malloc(size == 0 ? 1 : size, align);
#else
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = size == 0 ? align : (size + align - 1) / align * align;
  if (rounded < size) return nullptr;  // the rounding overflowed
  return std::aligned_alloc(align, rounded);
#endif
}

void release_aligned(void* p) noexcept {
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}

void* allocate(std::size_t size) {
  void* p = try_allocate(size);
  if (p == nullptr) nuvra::runtime::allocation_failed(size);
  return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  void* p = try_allocate_aligned(size, alignment);
  if (p == nullptr) nuvra::runtime::allocation_failed(size);
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(size, alignment);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release_aligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release_aligned(p); }
