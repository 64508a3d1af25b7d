#include <cstddef>
#include <new>

namespace {
void* volatile kept;  // keeps the compiler from dropping the allocation
}

bool allocate_huge_or_throw() {
  try {
    kept = ::operator new(std::size_t{1} << 60);
    ::operator delete(kept);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
