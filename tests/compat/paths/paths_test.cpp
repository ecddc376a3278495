/*
 * Compares the folder lookups with environment settings and a config file, and checks folder
 * creation on the real file system. The lookup tests change variables between calls in one process
 * and expect the new answer each time, so a result must not be remembered from an earlier call.
 * The creation tests work below a temporary directory and look at both the returned flag and what
 * exists on disk.
 */
#include "paths/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "support/services/scoped_env.h"
#include "support/test_env.h"

namespace fs = std::filesystem;
using compat::paths::CreateFolderLevels;
using qdtest::ScopedEnv;

namespace {

// The rows follow the order of precedence: an absolute XDG_DOCUMENTS_DIR wins, then the entry in
// user-dirs.dirs, then Documents under HOME. A relative value such as "docs" counts as unset, and
// "/srv/docs/" loses its trailing slash.
TEST(DocumentsFolder, FollowsXdgThenUserDirsThenHome) {
  const std::string home = qdtest::MakeTempDir("home");
  const std::string config = home + "/cfg";
  fs::create_directories(config);
  struct Case {
    const char* name;
    const char* xdgDocs;     // XDG_DOCUMENTS_DIR, null for unset
    const char* userDirs;    // user-dirs.dirs content, null for none
    std::string expected;
  } cases[] = {
      {"variable", "/srv/docs", nullptr, "/srv/docs"},
      {"variable trailing slash", "/srv/docs/", nullptr, "/srv/docs"},
      {"relative variable ignored", "docs", nullptr, home + "/Documents"},
      {"user-dirs with $HOME", nullptr,
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       home + "/Papers"},
      {"user-dirs absolute", nullptr, "XDG_DOCUMENTS_DIR=\"/data/papers\"\n", "/data/papers"},
      {"user-dirs without the key", nullptr, "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       home + "/Documents"},
      {"nothing set", nullptr, nullptr, home + "/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so the variables are set from scratch and no row depends on the one
    // before it.
    ScopedEnv env;
    env.Set("HOME", home.c_str());
    env.Set("XDG_CONFIG_HOME", config.c_str());
    env.Set("XDG_DOCUMENTS_DIR", c.xdgDocs);
    // Clears the file an earlier row may have written; removing a file that does not exist is no
    // error.
    fs::remove(config + "/user-dirs.dirs");
    if (c.userDirs) qdtest::WriteFile(config + "/user-dirs.dirs", c.userDirs);
    EXPECT_EQ(compat::paths::DocumentsFolder(), c.expected);
  }
}

TEST(UserDataFolder, XdgDataHomeElseLocalShare) {
  ScopedEnv env;
  env.Set("HOME", "/home/someone");
  env.Set("XDG_DATA_HOME", "/var/data/");
  EXPECT_EQ(compat::paths::UserDataFolder(), "/var/data");
  env.Set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(compat::paths::UserDataFolder(), "/home/someone/.local/share");
}

TEST(CreateFolderLevels, MakesEveryMissingLevel) {
  const std::string base = qdtest::MakeTempDir("levels");
  // Three levels are missing below base, one of them with a space in its name, so a single mkdir
  // of the full path would fail.
  const std::string deep = base + "/My Games/Brindlecove/OSV";
  ASSERT_TRUE(CreateFolderLevels(deep));
  EXPECT_TRUE(fs::is_directory(base + "/My Games"));
  EXPECT_TRUE(fs::is_directory(base + "/My Games/Brindlecove"));
  EXPECT_TRUE(fs::is_directory(deep));
  // Existing levels, doubled and trailing separators are fine.
  EXPECT_TRUE(CreateFolderLevels(deep));
  // Only the last level, english, is new here; the doubled slash must not be taken for an empty
  // level.
  EXPECT_TRUE(CreateFolderLevels(base + "//My Games/Brindlecove/OSV/english/"));
  EXPECT_TRUE(fs::is_directory(deep + "/english"));
}

TEST(CreateFolderLevels, FailsWhenALevelIsAFileOrEmpty) {
  const std::string base = qdtest::MakeTempDir("blocked");
  // A plain file takes the place of the middle level, so nothing can be created beneath it.
  qdtest::WriteFile(base + "/My Games", "not a folder");
  EXPECT_FALSE(CreateFolderLevels(base + "/My Games/Brindlecove"));
  EXPECT_FALSE(fs::exists(base + "/My Games/Brindlecove"));
  qdtest::WriteFile(base + "/leaf", "x");
  // The path exists, but as a file: success means that a folder is there, not merely that the name
  // is taken.
  EXPECT_FALSE(CreateFolderLevels(base + "/leaf"));
  EXPECT_FALSE(CreateFolderLevels(""));
}

TEST(ProgramFolder, IsTheFolderOfThisTest) {
  const std::string folder = compat::paths::ProgramFolder();
  // This has to stop the test, because back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));
  // The folder ends in a slash, so a file name can be appended without a separator.
  EXPECT_TRUE(fs::exists(folder + "paths_test"));
}

}  // namespace
