/*
 * Owns one operating-system library loaded at run time, as a move-only handle: open loads it,
 * symbol looks up its exports, and the destructor or a move-assignment releases it. Only Windows
 * builds load anything; elsewhere open always gives nothing and symbol always gives null.
 */
#include "nuvra/runtime/system_library.hpp"

#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace nuvra::runtime {

#ifdef _WIN32

std::optional<SystemLibrary> SystemLibrary::open(std::wstring_view file_name) {
  const std::wstring name(file_name);
  // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the System32 folder, so a file of the same
  // name elsewhere is not picked up.
  HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return std::nullopt;
  return SystemLibrary(module);
}

void* SystemLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

SystemLibrary::~SystemLibrary() {
  // A moved-from object holds null here, so a handle is freed exactly once.
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

#else

std::optional<SystemLibrary> SystemLibrary::open(std::wstring_view /*file_name*/) {
  return std::nullopt;
}

void* SystemLibrary::symbol(const char* /*name*/) const { return nullptr; }

SystemLibrary::~SystemLibrary() = default;

#endif

SystemLibrary::SystemLibrary(SystemLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SystemLibrary& SystemLibrary::operator=(SystemLibrary&& other) noexcept {
  if (this != &other) {
    // The current handle moves into a local, whose destructor frees it when the block ends; the
    // self-check keeps a self-move from freeing the handle it would keep.
    SystemLibrary old(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

}  // namespace nuvra::runtime
