#include "nuvra/ipc/invoke_key.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "nuvra/ipc/z85.hpp"

namespace {

using nuvra::ipc::generate_invoke_key;
using nuvra::ipc::invoke_key_from_bytes;

TEST(InvokeKey, FromBytesIsTheZ85OfTheSixteenBytes) {
  const std::array<std::uint8_t, 16> bytes{0x86, 0x4f, 0xd2, 0x6f, 0xb5, 0x59, 0xf7, 0x5b,
                                           0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(invoke_key_from_bytes(bytes), "HelloWorld00000%nSc0");
}

TEST(InvokeKey, GeneratedKeyIsTwentyCharactersOfSixteenBytes) {
  const auto key = generate_invoke_key();
  ASSERT_TRUE(key) << key.error().debug();
  ASSERT_EQ(key->size(), 20u);
  const auto bytes = nuvra::ipc::z85_decode(*key);
  ASSERT_TRUE(bytes) << *key;
  EXPECT_EQ(bytes->size(), 16u);
}

TEST(InvokeKey, EachKeyIsNew) {
  // Two equal draws of 128 random bits would mean the source is not random.
  const auto first = generate_invoke_key();
  const auto second = generate_invoke_key();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

}  // namespace
