// Tests of the background writer of player files: order and the newest write
// winning, waiting for the writes, failures reported and not raised, and
// every write finished before the writer goes.
#include "content/PlayerSaveQueueU.h"

#include <gtest/gtest.h>

#include "content/ContentTestSupport.h"

namespace {

namespace fs = std::filesystem;
using content_test::ReadAll;
using content_test::TempFolder;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(PlayerSaveQueue, WritesEveryFileAndTheNewestBytesOfEachWin) {
  TempFolder folder;
  TPlayerSaveQueue saves;
  for (int round = 0; round < 50; ++round) {
    for (const char* name : {"A", "B", "C"}) {
      saves.Write(folder.Players() / (std::string(name) + ".plr"),
                  Bytes(std::string(name) + std::to_string(round)));
    }
  }
  saves.Finish();
  EXPECT_EQ(ReadAll(folder.Players() / "A.plr"), "A49");
  EXPECT_EQ(ReadAll(folder.Players() / "B.plr"), "B49");
  EXPECT_EQ(ReadAll(folder.Players() / "C.plr"), "C49");
  EXPECT_TRUE(saves.TakeErrors().empty());
  // No replacement file is left beside the players.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Players())) ++files;
  EXPECT_EQ(files, 3);
}

TEST(PlayerSaveQueue, AFailedWriteIsReportedOnceAndTheOthersStillHappen) {
  TempFolder folder;
  TPlayerSaveQueue saves;
  // A folder where the file should be, and a folder that does not exist.
  fs::create_directories(folder.Players() / "Dir.plr");
  saves.Write(folder.Players() / "Dir.plr", Bytes("x"));
  saves.Write(folder.Players() / "Missing" / "Nobody.plr", Bytes("y"));
  saves.Write(folder.Players() / "Fine.plr", Bytes("z"));
  saves.Finish();
  const std::vector<std::string> errors = saves.TakeErrors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Dir.plr"), std::string::npos);
  EXPECT_NE(errors[1].find("Nobody.plr"), std::string::npos);
  EXPECT_TRUE(saves.TakeErrors().empty());
  EXPECT_EQ(ReadAll(folder.Players() / "Fine.plr"), "z");
  EXPECT_TRUE(fs::is_directory(folder.Players() / "Dir.plr"));
}

TEST(PlayerSaveQueue, EveryWriteHandedOverIsDoneWhenTheWriterGoes) {
  TempFolder folder;
  {
    TPlayerSaveQueue saves;
    for (int i = 0; i < 200; ++i) {
      saves.Write(folder.Players() / ("P" + std::to_string(i) + ".plr"), Bytes(std::to_string(i)));
    }
  }
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(ReadAll(folder.Players() / ("P" + std::to_string(i) + ".plr")), std::to_string(i));
  }
}

TEST(PlayerSaveQueue, FinishWithNothingHandedOverReturns) {
  TPlayerSaveQueue saves;
  saves.Finish();
  EXPECT_TRUE(saves.TakeErrors().empty());
}

}  // namespace
