// Which folders the game reads and writes: beside the executable in a build
// tree or a copied bin folder, the XDG folders in an install, "-home" over
// both, and the user's files shadowing the shipped ones.
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::GameFolders;
using platform::ResolveGameFolders;

// Each test gets its own temporary root named after the test. It holds a "copy" layout with
// content beside the program and an installed layout of usr/bin plus usr/share/brassmoor.
class GameFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("bm_paths_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears anything an earlier run left behind, so the layout always starts the same.
    fs::remove_all(root_);
    fs::create_directories(root_ / "copy" / "GFX");  // content beside the program
    fs::create_directories(root_ / "usr" / "bin");   // an installed program
    fs::create_directories(root_ / "usr" / "share" / "brassmoor" / "GFX");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Names missing from the map give nullopt, which the cases keep apart from a variable set to "".
  platform::EnvironmentLookup Environment(std::map<std::string, std::string> values) const {
    return [values](const std::string& name) -> std::optional<std::string> {
      const auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    };
  }
  static void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // Parent folders are made first, and one byte is written so the file exists.
    std::ofstream(path) << "x";
  }

  fs::path root_;
};

// Content beside the executable keeps all three folders there. An installed executable reads
// content from ../share/brassmoor and writes to the XDG folders. Unset, empty or relative XDG
// values fall back to HOME/.local. A non-empty home replaces data and logs but never content.
TEST_F(GameFoldersTest, TheRuleChoosesTheFoldersFromWhereTheContentIs) {
  struct Case {
    const char* what;
    const char* exe;  // under root_
    std::map<std::string, std::string> environment;
    const char* home;
    const char* content;  // expected, under root_ unless absolute
    const char* data;
    const char* logs;
  };
  const Case cases[] = {
      {"content beside the program: everything there",
       "copy",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x/data"}},
       "",
       "copy",
       "copy",
       "copy"},
      {"installed, XDG folders set",
       "usr/bin",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x/data"}, {"XDG_STATE_HOME", "/x/state"}},
       "",
       "usr/share/brassmoor",
       "/x/data/brassmoor",
       "/x/state/brassmoor"},
      {"installed, XDG folders unset: the defaults under HOME",
       "usr/bin",
       {{"HOME", "/h"}},
       "",
       "usr/share/brassmoor",
       "/h/.local/share/brassmoor",
       "/h/.local/state/brassmoor"},
      {"installed, XDG folders empty or relative are ignored",
       "usr/bin",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", "rel/state"}},
       "",
       "usr/share/brassmoor",
       "/h/.local/share/brassmoor",
       "/h/.local/state/brassmoor"},
      {"-home in an install takes every write",
       "usr/bin",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "/x/data"}},
       "/srv/bm",
       "usr/share/brassmoor",
       "/srv/bm",
       "/srv/bm"},
      {"-home beside the content too; the content stays",
       "copy",
       {{"HOME", "/h"}},
       "/srv/bm",
       "copy",
       "/srv/bm",
       "/srv/bm"},
  };
  // Absolute expectations are used as they are, and relative ones are placed under root_.
  auto expected = [&](const char* path) {
    return fs::path(path).is_absolute() ? fs::path(path) : root_ / path;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameFolders folders =
        ResolveGameFolders(root_ / c.exe, c.home, Environment(c.environment));
    EXPECT_EQ(folders.content, expected(c.content));
    EXPECT_EQ(folders.data, expected(c.data));
    EXPECT_EQ(folders.logs, expected(c.logs));
  }
}

TEST_F(GameFoldersTest, ARelativeHomeIsTakenFromTheCurrentFolder) {
  const GameFolders folders = ResolveGameFolders(root_ / "usr" / "bin", "srv", Environment({}));
  // A relative home is resolved against the current folder, and logs share the data folder.
  EXPECT_EQ(folders.data, fs::current_path() / "srv");
  EXPECT_EQ(folders.logs, folders.data);
}

// Find returns the data copy when one exists, then the content copy. Holding returns the folder
// the file was found in.
TEST_F(GameFoldersTest, TheUsersCopyOfAFileShadowsTheShippedOne) {
  GameFolders folders{root_ / "content", root_ / "data", root_ / "logs"};
  Touch(folders.content / "Maps" / "Save2.bmm");
  Touch(folders.content / "Players" / "Default.plr");
  Touch(folders.data / "Players" / "Default.plr");
  EXPECT_EQ(folders.Find("Maps/Save2.bmm"), folders.content / "Maps/Save2.bmm");
  EXPECT_EQ(folders.Find("Players/Default.plr"), folders.data / "Players/Default.plr");
  // Found nowhere: the shipped place, so the error names where it belongs.
  EXPECT_EQ(folders.Find("Maps/Nowhere.bmm"), folders.content / "Maps/Nowhere.bmm");
  EXPECT_EQ(folders.Holding("Maps/Save2.bmm"), folders.content);
}

TEST_F(GameFoldersTest, TheWrittenFoldersAreMadeOrTheFailureIsNamed) {
  GameFolders folders{root_ / "content", root_ / "a" / "data", root_ / "b" / "logs"};
  // An empty string means success. Running a second time over folders that already exist also
  // returns "".
  EXPECT_EQ(platform::CreateWrittenFolders(folders), "");
  EXPECT_TRUE(fs::is_directory(folders.data / "Players"));
  EXPECT_TRUE(fs::is_directory(folders.data / "Maps"));
  EXPECT_TRUE(fs::is_directory(folders.logs));
  EXPECT_EQ(platform::CreateWrittenFolders(folders), "") << "existing folders are fine";

  // A file where a folder must go: no process, root included, can make it.
  Touch(root_ / "blocked");
  // The path now runs through a plain file, so creating the logs folder must fail, and the error
  // text must name that file.
  folders.logs = root_ / "blocked" / "logs";
  const std::string error = platform::CreateWrittenFolders(folders);
  EXPECT_NE(error.find((root_ / "blocked").string()), std::string::npos) << error;
}

}  // namespace
