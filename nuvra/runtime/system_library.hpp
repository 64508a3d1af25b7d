#pragma once
// A library of the operating system, opened at run time from the system folder only.
#include <optional>
#include <string_view>

namespace nuvra::runtime {

class SystemLibrary {
 public:
  // Nothing when the system has no such library (always on systems other than Windows).
  static std::optional<SystemLibrary> open(std::wstring_view file_name);

  // The address of an export; null when the library has none of that name.
  void* symbol(const char* name) const;

  SystemLibrary(SystemLibrary&& other) noexcept;
  SystemLibrary& operator=(SystemLibrary&& other) noexcept;
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;
  ~SystemLibrary();

 private:
  explicit SystemLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace nuvra::runtime
