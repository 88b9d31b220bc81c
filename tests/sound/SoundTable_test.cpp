// Tests of reading the sound table file as plain lines.
#include "sound/SoundTable.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sound/WaveBuilder.h"

namespace {

using Lines = std::vector<std::string>;

TEST(SplitTableLines, BreaksAtEveryLineEndAndKeepsTheRest) {
  struct Case {
    const char* text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},                          // an empty file has no entries
      {"click.wav", {"click.wav"}},      // no break at the end
      {"click.wav\r\n", {"click.wav"}},  // a final break adds no entry
      {"a.wav\r\nb.wav\nc.wav\rd.wav", {"a.wav", "b.wav", "c.wav", "d.wav"}},
      {"a.wav\n\nb.wav\n", {"a.wav", "", "b.wav"}},  // an empty line is an entry
      {"\n", {""}},
      {"\r\r\n", {"", ""}},                        // CR, then CR LF
      {" spaced .wav\t\r\n", {" spaced .wav\t"}},  // never trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTableLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(ReadTableLines, ReadsTheFileAndNamesItWhenMissing) {
  const auto dir = soundtest::FreshFolder("table");
  soundtest::WriteText(dir / "SndTable.dat", "click.wav\r\nbang.wav\r\n");
  EXPECT_EQ(ReadTableLines((dir / "SndTable.dat").string()), (Lines{"click.wav", "bang.wav"}));

  const std::string missing = (dir / "Nope.dat").string();
  try {
    ReadTableLines(missing);
    FAIL() << "a missing table must raise";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
  EXPECT_THROW(ReadTableLines(dir.string()), std::runtime_error);  // a folder is no table
  std::filesystem::remove_all(dir);
}

TEST(TableFolder, KeepsEverythingUpToTheLastSlash) {
  EXPECT_EQ(TableFolder("/opt/game/SFX/SndTable.dat"), "/opt/game/SFX/");
  EXPECT_EQ(TableFolder("SFX/SndTable.dat"), "SFX/");
  EXPECT_EQ(TableFolder("SndTable.dat"), "");
}

}  // namespace
