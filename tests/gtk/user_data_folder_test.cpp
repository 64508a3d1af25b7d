/*
 * Checks how the user data folder path is chosen from XDG_DATA_HOME and HOME. It then creates
 * folders under a fresh temporary root, checking that each created level is private and that a
 * failure carries the OS error. Scratch makes that root before each test and removes it
 * afterwards.
 */
#include "nuvra/gtk/user_data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace nuvra::gtk {
namespace {

using Opt = std::optional<std::string_view>;

struct PathCase {
  Opt xdg_data_home;
  Opt home;
  std::optional<std::string> folder;
};

// Per the cases, an absolute XDG_DATA_HOME wins even without HOME. Otherwise HOME plus
// "/.local/share" is used, and a missing or relative HOME gives no path.
TEST(UserDataFolder, FollowsTheBaseDirectoryRules) {
  const PathCase cases[] = {
      {"/data", "/home/u", "/data/com.halvex.korvane"},
      {"/data/", "/home/u", "/data/com.halvex.korvane"},
      {std::nullopt, "/home/u", "/home/u/.local/share/com.halvex.korvane"},
      {"", "/home/u/", "/home/u/.local/share/com.halvex.korvane"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.halvex.korvane"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "not/absolute", std::nullopt},
      {"/data", std::nullopt, "/data/com.halvex.korvane"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(user_data_folder_path(c.xdg_data_home, c.home, "com.halvex.korvane"), c.folder);
  }
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the array must be writable, and afterwards it holds
    // the created path.
    char pattern[] = "/tmp/nuvra-gtk-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  // Removes the whole tree the test made. The single quotes keep the path as one shell word.
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }
  std::string root_;
};

// Private means an existing directory whose permission bits are exactly 0700, so any group or
// other bit fails the check.
bool is_private_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
}

TEST_F(Scratch, CreatesEveryMissingParentAndReusesWhatIsThere) {
  const std::string folder = root_ + "/a/b/c/com.halvex.korvane";
  ASSERT_TRUE(create_folder_with_parents(folder).has_value());
  // Intermediate levels must be private too, not only the final folder.
  EXPECT_TRUE(is_private_folder(root_ + "/a"));
  EXPECT_TRUE(is_private_folder(root_ + "/a/b/c"));
  EXPECT_TRUE(is_private_folder(folder));
  std::ofstream(folder + "/kept") << "x";
  // A second call on an existing folder must succeed and leave its contents in place.
  EXPECT_TRUE(create_folder_with_parents(folder).has_value());
  EXPECT_EQ(::access((folder + "/kept").c_str(), F_OK), 0);
}

TEST_F(Scratch, AFileInTheWayIsAnOsError) {
  std::ofstream(root_ + "/file") << "x";
  // Both the file itself and a path through it must fail with ENOTDIR.
  for (const std::string& path : {root_ + "/file", root_ + "/file/com.halvex.korvane"}) {
    SCOPED_TRACE(path);
    auto made = create_folder_with_parents(path);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().code, ENOTDIR);
    // debug() gives the system message followed by the error number, here 20.
    EXPECT_EQ(made.error().debug(), "Not a directory (os error 20)");
  }
}

}  // namespace
}  // namespace nuvra::gtk
