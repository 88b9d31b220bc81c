// Tests of the content in data/: the texture table covers every id the game
// and the town use, the town map loads through the game's own loader, and
// every player starts on open ground.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "content/MapFilesU.h"
#include "content/PlayerCredentialU.h"
#include "content/PlayerFilesU.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = BRASSMOOR_SOURCE_DATA;

std::vector<std::string> TableLines() {
  std::ifstream in(kData / "GFX" / "TexTable.dat", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class ShippedContent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading writes nothing beside the map (its scratch files go elsewhere),
    // so tests running at once never meet in the source tree.
    const auto before = Listing();
    TMapFiles(map_, screen_, clock_).LoadMap(kData, "Save2", true, true);
    ASSERT_TRUE(map_.MapReady);
    EXPECT_EQ(Listing(), before);
  }

  static std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(kData / "Maps")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Ground a player cannot stand on sensibly: walls, fences, hedges, water.
  bool OpenGround(int x, int y) const {
    static const std::set<uint16_t> blocked = {26, 27, 28, 49, 54};
    return map_.CellInside(x, y) && map_.Roofs.At(x, y)->RoofPresent == 0 &&
           blocked.count(map_.Tiles.At(x, y)->Texture) == 0;
  }

  TMap map_{true};
  TNullProgressScreen screen_;
  platform::ManualClock clock_;
};

TEST_F(ShippedContent, TheTextureTableNamesAPictureForEveryId) {
  const std::vector<std::string> lines = TableLines();
  ASSERT_GE(lines.size(), 610u);  // up to the last dust frame, 609
  for (size_t id = 0; id < lines.size(); ++id) {
    EXPECT_FALSE(lines[id].empty()) << id;
    EXPECT_TRUE(fs::is_regular_file(kData / "GFX" / lines[id])) << id << " " << lines[id];
  }
  // Every ground and roof texture of the town is in the table.
  for (int32_t y = 0; y < map_.Height(); ++y) {
    for (int32_t x = 0; x < map_.Width(); ++x) {
      ASSERT_LT(map_.Tiles.At(x, y)->Texture, lines.size()) << x << "," << y;
      const TRoofTile& roof = *map_.Roofs.At(x, y);
      if (roof.RoofPresent != 0) {
        ASSERT_GE(roof.RoofTexture, 0);
        ASSERT_LT(size_t(roof.RoofTexture), lines.size()) << x << "," << y;
      }
    }
  }
}

TEST_F(ShippedContent, TheTownIsBigAndFullOfThings) {
  EXPECT_GE(map_.Width(), 64);
  EXPECT_GE(map_.Height(), 64);
  int roofs = 0, cars = 0, emitters = 0, items = 0;
  std::set<uint8_t> roofNumbers;
  for (int32_t y = 0; y < map_.Height(); ++y) {
    for (int32_t x = 0; x < map_.Width(); ++x) {
      if (map_.Roofs.At(x, y)->RoofPresent != 0) {
        ++roofs;
        roofNumbers.insert(map_.Roofs.At(x, y)->RoofPresent);
      }
      for (TObjekt* o = map_.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        EXPECT_NE(o->ID, 0);  // loaded as a host would
        if (dynamic_cast<TBaseCar*>(o) != nullptr) ++cars;
        if (dynamic_cast<TParticleSource*>(o) != nullptr) ++emitters;
        if (o->ClassCode == kItemCode) ++items;
      }
    }
  }
  EXPECT_GT(roofs, 500);
  EXPECT_GE(roofNumbers.size(), 10u);  // each building its own roof
  EXPECT_EQ(cars, 1);
  EXPECT_GE(emitters, 10);
  EXPECT_GE(items, 5);
}

TEST_F(ShippedContent, PlayersStartOnOpenGround) {
  // Where the player files put them, where new default players stand, and
  // where the killed reappear.
  TPlayer* player = nullptr;
  LoadPlayerFile(kData / "Players" / "Default.plr", map_, player);
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->NameText(), "Default");
  EXPECT_TRUE(OpenGround(player->CellX, player->CellY));
  const TPlayer fresh;
  EXPECT_TRUE(OpenGround(fresh.CellX, fresh.CellY));
  EXPECT_TRUE(OpenGround(TMap::kRespawnCellX, TMap::kRespawnCellY));
}

TEST_F(ShippedContent, NoAccountShipsOnlyTheTemplate) {
  // Any shipped account would let anyone log in as it on a stock server.
  std::vector<std::string> playerFiles;
  for (const auto& entry : std::filesystem::directory_iterator(kData / "Players")) {
    if (entry.path().extension() == ".plr") playerFiles.push_back(entry.path().filename());
  }
  EXPECT_EQ(playerFiles, std::vector<std::string>{"Default.plr"});
}

}  // namespace
