// The runtime's Windows paths: a named thread's description and stack reservation, OS random.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "nuvra/runtime/named_thread.hpp"
#include "nuvra/runtime/os_random.hpp"

namespace nuvra::runtime {
namespace {

using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

TEST(NamedThread, CarriesItsNameAsDescriptionAndReservesEightMiB) {
  // GetThreadDescription is looked up at run time rather than linked, so the test still loads
  // where kernel32 lacks it, and a null pointer only skips the name check.
  const auto get = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  std::wstring description;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  auto thread = spawn_named("generated nuvra context creation", eight_mib, [&] {
    PWSTR text = nullptr;
    // The returned description is a system-allocated wide string that the caller must release with
    // LocalFree.
    if (get != nullptr && SUCCEEDED(get(GetCurrentThread(), &text)) && text != nullptr) {
      description = text;
      LocalFree(text);
    }
    // Read inside the spawned thread so the bounds describe its own stack reservation.
    GetCurrentThreadStackLimits(&low, &high);
    return 0;
  });
  ASSERT_TRUE(thread);
  // Joining makes the thread's writes to description, low and high visible before they are
  // checked.
  ASSERT_TRUE(thread->join());
  if (get != nullptr) EXPECT_EQ(description, L"generated nuvra context creation");
  EXPECT_EQ(high - low, eight_mib);
}

TEST(OsRandom, FillsWithFreshBytes) {
  std::array<std::uint8_t, 32> a{};
  std::array<std::uint8_t, 32> b{};
  ASSERT_TRUE(fill_os_random(a));
  ASSERT_TRUE(fill_os_random(b));
  // Two independent 32-byte draws matching would be vanishingly unlikely, so equality points to
  // repeated or unfilled output.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace nuvra::runtime
