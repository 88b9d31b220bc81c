// Tests of the player files: bit-for-bit round trips, reuse of the slot's
// player, the limits of the record, hostile files, and safe replacement.
#include "content/PlayerFilesU.h"

#include <gtest/gtest.h>

#include <random>

#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "content/ContentTestSupport.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;
using content_test::ReadAll;
using content_test::TempFolder;
using content_test::WriteAll;

// A player record with every byte chosen, valid Booleans included, and the
// cell inside a 50 x 50 map.
std::string SampleRecord(unsigned seed) {
  // A fixed seed makes each sample repeatable, so a seed printed by a failing round trip can be
  // replayed exactly.
  std::mt19937 random(seed);
  std::string bytes(TPlayer::kRecordSize, '\0');
  // Every byte starts random. The lines below overwrite only the bytes that need a chosen value:
  // the class byte, the cell, the Booleans and the floats.
  for (char& b : bytes) b = static_cast<char>(random());
  // Byte 0 is the class byte. Here 1 loads as a player, while 2 is refused as an item record in
  // the refusal cases below.
  bytes[0] = 1;
  bytes[1] = 0;
  // Cells are two-byte little-endian values. The pair 12,34 lies inside the 50 x 50 map, so the
  // loader keeps it, whereas 65535 is brought to the edge.
  bytes[41] = 12, bytes[42] = 0;  // CellX 12
  bytes[43] = 34, bytes[44] = 0;  // CellY 34
  // The Boolean bytes get either all ones or zero, chosen by one random bit, so the seeds exercise
  // both values.
  for (int at : {60, 61, 68}) bytes[at] = (random() & 1) ? '\xff' : '\0';
  // Floats that are numbers, so that they compare and print plainly.
  for (int at : {46, 50, 54, 62}) bytes[at + 3] = 0x3f;
  return bytes;
}

// Each test gets a fresh temporary folder and map. File names a .plr file in that folder's player
// directory.
class PlayerFiles : public ::testing::Test {
 protected:
  // The map is sized before any load, because the loader puts the player into a cell of this map
  // and clamps the cell to its bounds.
  void SetUp() override { map_.SetSize(50, 50); }
  fs::path File(const std::string& name) const { return folder_.Players() / (name + ".plr"); }

  TempFolder folder_;
  TMap map_{true};
};

TEST_F(PlayerFiles, ARecordSurvivesLoadAndSaveBitForBit) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string record = SampleRecord(seed);
    WriteAll(File("In"), record);
    TPlayer* player = nullptr;
    // With a null reference the loader creates a new player and inserts it into the map at the
    // file's cell.
    LoadPlayerFile(File("In"), map_, player);
    ASSERT_NE(player, nullptr);
    SavePlayerFile(File("Out"), player);
    EXPECT_EQ(ReadAll(File("Out")), record) << seed;
    // The map owns the loaded player, so it is destroyed through the map before the next seed
    // loads another into the same map.
    map_.DestroyObject(*player);
  }
}

// Thirty characters fill the name field, bytes 2 to 31, exactly. No zero byte fits, and the loader
// must stop at 30 rather than run into the texture byte.
TEST_F(PlayerFiles, AThirtyCharacterNameHasNoTerminator) {
  auto player = std::make_unique<TPlayer>();
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  player->SetName(name);
  SavePlayerFile(File("Long"), player.get());
  const std::string bytes = ReadAll(File("Long"));
  // 123 bytes is the whole record. The refusal cases treat 122 bytes as one byte short.
  ASSERT_EQ(bytes.size(), 123u);
  EXPECT_EQ(bytes.substr(2, 30), name);
  EXPECT_EQ(bytes[32], 70);  // Texture follows at once
  TPlayer* loaded = nullptr;
  LoadPlayerFile(File("Long"), map_, loaded);
  EXPECT_EQ(loaded->NameText(), name);
}

// The password fills bytes 70 to 99 of the file. Filling it with 0xA5 makes every byte nonzero and
// easy to find.
TEST_F(PlayerFiles, TheFileKeepsTheCredentialThatNetworkRecordsLeaveOut) {
  TPlayer player;
  player.Password.fill(0xA5);
  SavePlayerFile(File("Secret"), &player);
  EXPECT_EQ(ReadAll(File("Secret")).substr(70, 30), std::string(30, '\xa5'));
  TPlayer* loaded = nullptr;
  LoadPlayerFile(File("Secret"), map_, loaded);
  EXPECT_EQ(loaded->Password, player.Password);
}

TEST_F(PlayerFiles, LoadingIntoASlotReusesItsPlayerAtTheEndOfTheFilesCell) {
  auto first = std::make_unique<TPlayer>();
  // The slot's player starts at 3,3, away from the record's cell of 12,34.
  first->CellX = first->CellY = 3;
  TPlayer* slot = first.get();
  std::unique_ptr<TObjekt> owned = std::move(first);
  ASSERT_TRUE(map_.Insert(owned));
  // The ID is set after insertion and lies outside the record, so it shows which fields loading
  // leaves alone.
  slot->ID = 77;
  // Someone already stands in the file's cell.
  auto other = std::make_unique<TItem>();
  other->CellX = 12;
  other->CellY = 34;
  TObjekt* resident = other.get();
  owned = std::move(other);
  ASSERT_TRUE(map_.Insert(owned));

  WriteAll(File("Move"), SampleRecord(5));
  TPlayer* reference = slot;
  // A non-null reference names a player the map already owns. The loader refills that player and
  // moves it rather than creating a new one.
  LoadPlayerFile(File("Move"), map_, reference);
  EXPECT_EQ(reference, slot);
  EXPECT_EQ(map_.CellHead(3, 3), nullptr);
  ASSERT_EQ(map_.CellHead(12, 34), resident);
  // The moved player is linked after the object already in the cell, so it ends the cell's chain
  // instead of heading it.
  EXPECT_EQ(resident->NextInCell, slot);
  EXPECT_EQ(slot->ID, 77);  // fields outside the record stay
  EXPECT_NE(slot->Weapon, nullptr);
  // There are still two objects, because the slot's player was reused and not joined by a second
  // one.
  EXPECT_EQ(map_.ObjectCount(), 2u);
}

TEST_F(PlayerFiles, BytesAfterTheRecordAreIgnored) {
  const std::string record = SampleRecord(9);
  // Trailing runs of 1, 2000 and 100000 bytes are added. Only the first 123 bytes are read, so
  // each save reproduces the bare record.
  for (size_t extra : {size_t{1}, size_t{2000}, size_t{100000}}) {
    WriteAll(File("Long"), record + std::string(extra, '\x42'));
    TPlayer* player = nullptr;
    LoadPlayerFile(File("Long"), map_, player);
    ASSERT_NE(player, nullptr) << extra;
    SavePlayerFile(File("Out"), player);
    EXPECT_EQ(ReadAll(File("Out")), record) << extra;
    map_.DestroyObject(*player);
  }
}

TEST_F(PlayerFiles, SavingNoPlayerIsRefusedAndWritesNothing) {
  // An account file stays as it was, and no file appears where none was.
  WriteAll(File("Kept"), "an old player");
  try {
    // The error must name both the cause and the file, so the message alone says which account
    // failed.
    SavePlayerFile(File("Kept"), nullptr);
    ADD_FAILURE() << "saving no player was not refused";
  } catch (const EContentFileError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("No player"), std::string::npos) << text;
    EXPECT_NE(text.find("Kept.plr"), std::string::npos) << text;
  }
  EXPECT_EQ(ReadAll(File("Kept")), "an old player");
  EXPECT_THROW(SavePlayerFile(File("Never"), nullptr), EContentFileError);
  EXPECT_FALSE(fs::exists(File("Never")));
  // Nothing is written at the replacement path either, so a refused save leaves no stray file
  // beside the players.
  EXPECT_FALSE(fs::exists(ReplacementPath(File("Never"))));
  EXPECT_FALSE(fs::exists(ReplacementPath(File("Kept"))));
}

// A missing file is not an error. The call returns without throwing, the reference stays null, and
// nothing enters the map.
TEST_F(PlayerFiles, AMissingFileChangesNothing) {
  TPlayer* player = nullptr;
  LoadPlayerFile(File("Nobody"), map_, player);
  EXPECT_EQ(player, nullptr);
  EXPECT_EQ(map_.ObjectCount(), 0u);
}

// Files that are not a player: an error, and the slot and map as they were.
TEST_F(PlayerFiles, FilesThatAreNoPlayerAreRefusedWithoutChangingAnything) {
  const std::string good = SampleRecord(4);
  std::string wrongClass = good;
  // Class byte 2 marks an item, so this file has the right length but the wrong kind.
  wrongClass[0] = 2;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "\x01"},
      {"one byte short", good.substr(0, 122)},
      {"an item record", wrongClass},
  };
  auto resident = std::make_unique<TPlayer>();
  resident->CellX = resident->CellY = 7;
  TPlayer* slot = resident.get();
  std::unique_ptr<TObjekt> owned = std::move(resident);
  ASSERT_TRUE(map_.Insert(owned));
  // Each bad file is loaded twice, once into an existing slot and once with a null reference.
  // Neither load may move, replace or add an object.
  for (const auto& c : cases) {
    WriteAll(File("Bad"), c.bytes);
    TPlayer* reference = slot;
    EXPECT_THROW(LoadPlayerFile(File("Bad"), map_, reference), EContentFileError) << c.what;
    EXPECT_EQ(reference, slot) << c.what;
    EXPECT_EQ(map_.CellHead(7, 7), slot) << c.what;
    TPlayer* empty = nullptr;
    EXPECT_THROW(LoadPlayerFile(File("Bad"), map_, empty), EContentFileError) << c.what;
    EXPECT_EQ(empty, nullptr) << c.what;
    EXPECT_EQ(map_.ObjectCount(), 1u) << c.what;
  }
}

TEST_F(PlayerFiles, ACellOutsideTheMapIsBroughtToItsEdge) {
  std::string record = SampleRecord(6);
  // CellX 65535 is far past the 50-wide map, so it is clamped to the last column, 49, while CellY
  // 20 fits and is kept.
  record[41] = '\xff', record[42] = '\xff';  // CellX 65535
  record[43] = 20, record[44] = 0;
  WriteAll(File("Far"), record);
  TPlayer* player = nullptr;
  LoadPlayerFile(File("Far"), map_, player);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->CellX, 49);
  EXPECT_EQ(player->CellY, 20);
  EXPECT_EQ(map_.CellHead(49, 20), player);
}

TEST_F(PlayerFiles, WithoutAMapThereIsNowhereToPutThePlayer) {
  // A map built with false has no place for the player, so the load throws and the reference stays
  // null.
  TMap empty(false);
  WriteAll(File("Any"), SampleRecord(8));
  TPlayer* player = nullptr;
  EXPECT_THROW(LoadPlayerFile(File("Any"), empty, player), EContentFileError);
  EXPECT_EQ(player, nullptr);
}

TEST_F(PlayerFiles, APlayerTheMapDoesNotOwnIsRefused) {
  WriteAll(File("Any"), SampleRecord(8));
  // This player lives on the stack and was never inserted into the map. Loading into it is refused
  // and adds nothing to the map.
  TPlayer stray;
  TPlayer* reference = &stray;
  EXPECT_THROW(LoadPlayerFile(File("Any"), map_, reference), EContentFileError);
  EXPECT_EQ(reference, &stray);
  EXPECT_EQ(map_.ObjectCount(), 0u);
}

TEST_F(PlayerFiles, AFailedSaveLeavesTheOldFile) {
  TPlayer player;
  player.Kills = 5;
  SavePlayerFile(File("Keep"), &player);
  const std::string old = ReadAll(File("Keep"));
  player.Kills = 6;
  // The file cannot take the new version's place.
  fs::create_directory(ReplacementPath(File("Keep")));
  fs::create_directory(ReplacementPath(File("Keep")) / "inside");
  EXPECT_THROW(SavePlayerFile(File("Keep"), &player), EContentFileError);
  EXPECT_EQ(ReadAll(File("Keep")), old);
  // A folder where the file should be: nothing is lost, the error is clear.
  fs::create_directory(File("Dir"));
  fs::create_directory(File("Dir") / "inside");
  EXPECT_THROW(SavePlayerFile(File("Dir"), &player), EContentFileError);
  EXPECT_FALSE(fs::exists(ReplacementPath(File("Dir"))));
}

}  // namespace
