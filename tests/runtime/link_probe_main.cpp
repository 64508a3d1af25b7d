// Uses nothing of nuvra_runtime and no operator new of its own: only the helper library, linked
// after the runtime, allocates. The runtime's allocation functions must still be the ones used.
#include <cstdio>

bool allocate_huge_or_throw();

int main() {
  std::puts(allocate_huge_or_throw() ? "allocated" : "bad_alloc");
  return 0;
}
