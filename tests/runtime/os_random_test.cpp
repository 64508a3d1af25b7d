#include "nuvra/runtime/os_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "nuvra/runtime/os_error.hpp"

namespace nuvra::runtime {
namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(OsRandom, TwoDrawsFillEveryByteAndDiffer) {
  std::array<std::uint8_t, 16> first{};
  std::array<std::uint8_t, 16> second{};
  ASSERT_TRUE(fill_os_random(first).has_value());
  ASSERT_TRUE(fill_os_random(second).has_value());
  EXPECT_FALSE(all_zero(first));
  EXPECT_NE(first, second);
}

TEST(OsRandom, FillsALargeBufferToItsEnd) {
  // Larger than one getrandom call hands out uninterrupted.
  std::vector<std::uint8_t> bytes(1 << 20);
  ASSERT_TRUE(fill_os_random(bytes).has_value());
  EXPECT_FALSE(all_zero(std::span(bytes).last(64)));
}

TEST(OsRandom, EmptySpanIsDone) { EXPECT_TRUE(fill_os_random({}).has_value()); }

class OsErrors : public ::testing::TestWithParam<int> {};

TEST_P(OsErrors, DebugIsMessageThenCode) {
  const int code = GetParam();
  const OsError from_code = os_error_from_code(code);
  EXPECT_EQ(from_code.code, code);
  EXPECT_EQ(from_code.message, std::strerror(code));
  EXPECT_EQ(from_code.debug(), std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")");
  errno = code;
  const OsError last = last_os_error();
  EXPECT_EQ(last.code, code);
  EXPECT_EQ(last.message, from_code.message);
}

INSTANTIATE_TEST_SUITE_P(Codes, OsErrors, ::testing::Values(ENOENT, EAGAIN, ENOMEM, EINVAL));

TEST(OsError, KnownText) {
  EXPECT_EQ(os_error_from_code(EAGAIN).debug(), "Resource temporarily unavailable (os error 11)");
}

}  // namespace
}  // namespace nuvra::runtime
