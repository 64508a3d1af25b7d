#include "nuvra/ipc/invoke_key.hpp"

#include "nuvra/ipc/z85.hpp"
#include "nuvra/runtime/os_random.hpp"

namespace nuvra::ipc {

std::string invoke_key_from_bytes(const std::array<std::uint8_t, 16>& bytes) {
  // Sixteen bytes are four whole groups: encoding cannot fail.
  return *z85_encode(bytes);
}

tl::expected<std::string, nuvra::runtime::OsError> generate_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = nuvra::runtime::fill_os_random(bytes); !filled) {
    return tl::unexpected(std::move(filled.error()));
  }
  return invoke_key_from_bytes(bytes);
}

}  // namespace nuvra::ipc
