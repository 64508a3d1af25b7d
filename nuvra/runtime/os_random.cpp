/*
 * Fills a caller's buffer with random bytes from the operating system, looping until every byte is
 * written or a call fails.
 */
#include "nuvra/runtime/os_random.hpp"

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <cerrno>
#include <sys/random.h>
#endif

namespace nuvra::runtime {

tl::expected<void, OsError> fill_os_random(std::span<std::uint8_t> out) {
#ifdef _WIN32
  while (!out.empty()) {
    // BCryptGenRandom takes a ULONG count, so large requests are split into chunks of at most
    // 0x7fffffff bytes.
    const ULONG chunk = out.size() > 0x7fffffffu ? 0x7fffffffu : static_cast<ULONG>(out.size());
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      return tl::unexpected(OsError{static_cast<int>(status), "BCryptGenRandom failed"});
    }
    out = out.subspan(chunk);
  }
#else
  while (!out.empty()) {
    const ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      // An interrupted call is retried rather than reported.
      if (errno == EINTR) continue;
      return tl::unexpected(last_os_error());
    }
    // getrandom may return fewer bytes than asked for, so the loop continues from where it
    // stopped.
    out = out.subspan(static_cast<std::size_t>(n));
  }
#endif
  return {};
}

}  // namespace nuvra::runtime
