#include "nuvra/runtime/named_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>

#include "child_process.hpp"
#include "nuvra/runtime/fatal_stop.hpp"

namespace nuvra::runtime {
namespace {

std::string os_description() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

struct NameCase {
  std::string name;
  std::string os_description;  // what the kernel keeps: 15 bytes, whole UTF-8 characters
};

class ThreadNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ThreadNames, FullNameForStopsAndCutNameForTheSystem) {
  const NameCase& c = GetParam();
  auto handle = spawn_named(c.name, eight_mib, [] {
    return std::pair(std::string(current_thread_name()), os_description());
  });
  ASSERT_TRUE(handle.has_value()) << handle.error().debug();
  const auto seen = handle->join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->first, c.name);
  EXPECT_EQ(seen->second, c.os_description);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ThreadNames,
    ::testing::Values(NameCase{"generated nuvra context creation", "generated nuvra"},
                      NameCase{"short", "short"},
                      NameCase{"exactly fifteen", "exactly fifteen"},
                      // "é" would straddle the cut: it goes whole.
                      NameCase{"abcdefghijklmn\xc3\xa9xyz", "abcdefghijklmn"}));

TEST(SpawnNamed, HandsAMoveOnlyResultToTheJoinerAndOwnsItsCaptures) {
  auto owned = std::make_unique<int>(41);
  auto handle = spawn_named("worker", eight_mib, [owned = std::move(owned)]() mutable {
    return std::make_unique<int>(*owned + 1);
  });
  ASSERT_TRUE(handle.has_value());
  auto result = handle->join();
  ASSERT_TRUE(result.has_value());
  ASSERT_NE(*result, nullptr);
  EXPECT_EQ(**result, 42);
}

TEST(SpawnNamed, ReleasesCapturesBeforeTheJoinReturns) {
  auto shared = std::make_shared<int>(0);
  std::weak_ptr<int> watch = shared;
  auto handle = spawn_named("capture", eight_mib, [shared = std::move(shared)] { return *shared; });
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(handle->join().has_value());
  EXPECT_TRUE(watch.expired());
}

TEST(SpawnNamed, ThreadGoesOnWhenItsHandleIsDropped) {
  std::promise<void> go;
  std::promise<std::string> done;
  auto finished = done.get_future();
  {
    auto handle = spawn_named("detached", eight_mib, [&] {
      go.get_future().wait();
      done.set_value(std::string(current_thread_name()));
      return 0;
    });
    ASSERT_TRUE(handle.has_value());
  }
  go.set_value();
  EXPECT_EQ(finished.get(), "detached");
}

TEST(SpawnNamed, RefusedCreationIsTheSystemsError) {
  // No system reserves a petabyte of address space for one stack.
  auto handle = spawn_named("too big", std::size_t{1} << 50, [] { return 0; });
  ASSERT_FALSE(handle.has_value());
  EXPECT_EQ(handle.error().code, EAGAIN);
  EXPECT_EQ(handle.error().message, std::strerror(EAGAIN));
  EXPECT_EQ(handle.error().debug(), std::string(std::strerror(EAGAIN)) + " (os error " +
                                        std::to_string(EAGAIN) + ")");
}

// Runs the probe with a 1 MiB process default stack: a plain thread gets that default, a named
// thread still the 8 MiB it asked for.
TEST(SpawnNamed, StackIsTheRequestedSizeWhateverTheProcessDefault) {
  constexpr long one_mib = 1024 * 1024;
  const auto result = testing::run_child({NUVRA_RUNTIME_PROBE, "stack-sizes"},
                                         testing::ChildOptions{testing::StderrKind::pipe, one_mib});
  ASSERT_EQ(result.exit_code, 0) << result.err << result.sanitizer_log;
  EXPECT_EQ(result.out, "named=" + std::to_string(eight_mib) + "\nplain=" + std::to_string(one_mib) + "\n");
}

}  // namespace
}  // namespace nuvra::runtime
