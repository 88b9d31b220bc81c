// Tests of the map files: round trips, the load variants, every failure rule
// for damaged or hostile files, the progress lines, and that a save replaces
// files so that no failure or crash leaves an unloadable map.
#include "content/MapFilesU.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "content/CompressU.h"
#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "content/ContentTestSupport.h"
#include "platform/headless/RecordingGraphicsDevice.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;
using content_test::FileNames;
using content_test::OwnScratchFiles;
using content_test::ReadAll;
using content_test::TempFolder;
using content_test::TRecordingProgressScreen;
using content_test::TSteppingClock;
using content_test::WriteAll;

// Every tile and roof byte random, reserved bytes included.
void FillTiles(TMap& map, unsigned seed) {
  // The same seed always fills the same tiles, so maps filled with one seed compare equal cell by
  // cell. Tiles are decoded from raw random bytes, so every byte of each tile and roof record
  // varies.
  std::mt19937 random(seed);
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      std::array<uint8_t, TMapTile::kBytes> tile{};
      for (uint8_t& b : tile) b = static_cast<uint8_t>(random());
      *map.Tiles.At(x, y) = TMapTile::Decode(tile);
      std::array<uint8_t, TRoofTile::kBytes> roof{};
      for (uint8_t& b : roof) b = static_cast<uint8_t>(random());
      *map.Roofs.At(x, y) = TRoofTile::Decode(roof);
    }
  }
}

// Sets the object's cell before handing it to the map, checks that Insert accepts it, and returns
// the raw pointer so a test can find the object again after a load.
template <typename T>
T* Put(TMap& map, int x, int y, std::unique_ptr<T> object) {
  object->CellX = static_cast<uint16_t>(x);
  object->CellY = static_cast<uint16_t>(y);
  T* raw = object.get();
  std::unique_ptr<TObjekt> owned = std::move(object);
  EXPECT_TRUE(map.Insert(owned));
  return raw;
}

// Texture and BaseTexture are set alike; OffsetX lets two items in one cell differ in more than
// their texture.
std::unique_ptr<TItem> Item(uint16_t texture, float offsetX = 0) {
  auto item = std::make_unique<TItem>();
  item->Texture = item->BaseTexture = texture;
  item->Width = item->Height = 16;
  item->OffsetX = offsetX;
  return item;
}

// The record is written into a 2000-byte buffer and cut to the length WriteRecord reports, so
// records compare byte for byte.
std::vector<uint8_t> RecordOf(const TObjekt& object) {
  std::vector<uint8_t> bytes(2000);
  int32_t length = 0;
  object.WriteRecord(bytes, length);
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

// Walks the cell's chain from CellHead through NextInCell, so the list keeps the map's own order
// within the cell.
std::vector<TObjekt*> CellList(const TMap& map, int x, int y) {
  std::vector<TObjekt*> list;
  for (TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) list.push_back(o);
  return list;
}

// Class code and record bytes of every object, in cell and list order.
std::vector<std::vector<uint8_t>> AllRecords(const TMap& map) {
  std::vector<std::vector<uint8_t>> records;
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      for (TObjekt* o : CellList(map, x, y)) records.push_back(RecordOf(*o));
    }
  }
  return records;
}

// Counts through the cells rather than the map's totals, so tests can compare the two.
size_t ObjectsInCells(const TMap& map) {
  size_t count = 0;
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) count += CellList(map, x, y).size();
  }
  return count;
}

// A texture table of `count` entries that notes what was asked of it.
class TCountingTextures final : public TTexturePreload {
 public:
  // EntryCount reports the given count; each GetTexture call is kept in requested in call order,
  // and Ready returns the public flag so a test can hold the preload back.
  explicit TCountingTextures(uint32_t count) : count_(count) {}
  bool Ready() const override { return ready; }
  uint32_t EntryCount() const override { return count_; }
  void GetTexture(uint32_t id) override { requested.push_back(id); }

  bool ready = true;
  std::vector<uint32_t> requested;

 private:
  uint32_t count_;
};

class MapFiles : public ::testing::Test {
 protected:
  // A map with every kind of stored object in a few cells, and some that a
  // map never stores.
  void BuildSource() {
    // 40 by 30 cells. Six objects are of kinds the save writes: two items, the particle source,
    // the car, the controllable and the bullet; the player and the particle are the two it leaves
    // out.
    source_.SetSize(40, 30);
    FillTiles(source_, 7);
    Put(source_, 3, 2, Item(83, 1.5f));
    Put(source_, 3, 2, Item(84, -2.0f));  // second in the same cell: order matters
    auto emitter = std::make_unique<TParticleSource>();
    emitter->LightColour = 0xFFE0A040;
    emitter->LightRadius = 5;
    emitter->ParticleTexture = 440;
    Put(source_, 39, 29, std::move(emitter));  // the last cell
    auto car = std::make_unique<TBaseCar>();
    car->Texture = car->BaseTexture = 120;
    car->Angle = 90;
    Put(source_, 0, 0, std::move(car));
    Put(source_, 20, 10, std::make_unique<TControllable>());
    Put(source_, 20, 10, std::make_unique<TBullet>());
    // Never stored: a player and a particle.
    Put(source_, 3, 2, std::make_unique<TPlayer>());
    Put(source_, 5, 5, std::make_unique<TParticle>());
  }

  // Each TMapFiles made here shares the fixture's screen, clock and texture table, so screens and
  // texture requests pile up across saves and loads until a test clears them.
  TMapFiles Files(TMap& map) { return TMapFiles(map, screen_, clock_, &textures_); }

  fs::path MapPath(const std::string& name) const { return folder_.Maps() / name; }

  TempFolder folder_;
  TRecordingProgressScreen screen_;
  TSteppingClock clock_{10};  // ten milliseconds per reading: redraws now and then
  TCountingTextures textures_{4};
  TMap source_{true};
};

TEST_F(MapFiles, SaveThenLoadRestoresSizeTilesRoofsAndStoredObjects) {
  BuildSource();
  // A save writes the description and the three layer containers beside it, and nothing else.
  Files(source_).SaveMap(folder_.Path(), "Save2");
  EXPECT_EQ(FileNames(folder_.Maps()),
            (std::vector<std::string>{"Save2.bmm", "Save2.map", "Save2.obj", "Save2.rof"}));

  TMap loaded(true);
  TMapFiles files = Files(loaded);
  // The third argument loads the object layer and the fourth assigns IDs; here objects come in
  // without IDs.
  files.LoadMap(folder_.Path(), "Save2", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_TRUE(loaded.ObjectsReady);
  // Loaded counts the six stored objects; the player and the particle were never written.
  EXPECT_EQ(files.LastObjectLayer().Loaded, 6u);
  ASSERT_EQ(loaded.Width(), 40);
  ASSERT_EQ(loaded.Height(), 30);
  EXPECT_EQ(loaded.MapName, "Save2");
  EXPECT_EQ(loaded.ObjectMapName, "Save2");
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(*loaded.Tiles.At(x, y), *source_.Tiles.At(x, y)) << x << "," << y;
      ASSERT_EQ(*loaded.Roofs.At(x, y), *source_.Roofs.At(x, y)) << x << "," << y;
    }
  }
  // The stored objects, same classes, same bytes, same order in each cell.
  std::vector<std::vector<uint8_t>> expected;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      for (TObjekt* o : CellList(source_, x, y)) {
        // Only objects flagged Replicated reach the file, so the expected list skips the rest
        // while keeping cell order.
        if (o->Replicated) expected.push_back(RecordOf(*o));
      }
    }
  }
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(AllRecords(loaded), expected);
  EXPECT_EQ(dynamic_cast<TBaseCar*>(loaded.CellHead(0, 0))->Angle, 90);
  // Without assigned IDs nothing is in the ID table.
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      for (TObjekt* o : CellList(loaded, x, y)) EXPECT_EQ(o->ID, 0);
    }
  }
  EXPECT_EQ(loaded.ObjectByID(1), nullptr);
  // No scratch or replacement file stays behind.
  EXPECT_EQ(FileNames(folder_.Maps()).size(), 4u);
  EXPECT_TRUE(OwnScratchFiles().empty());
}

// A 3 by 2 map whose ground texture is 10y + x, so each cell can be told apart by its ground
// record.
TEST_F(MapFiles, ALayerIsTheRawRecordsInCellOrderInTheContainer) {
  TMap map(false);
  map.SetSize(3, 2);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) map.Tiles.At(x, y)->Texture = uint16_t(10 * y + x);
  }
  Put(map, 2, 1, Item(83));
  Put(map, 1, 0, Item(84));
  Files(map).SaveMap(folder_.Path(), "Tiny");
  DecompressFile(MapPath("Tiny.map"), MapPath("plain"));
  const std::string ground = ReadAll(MapPath("plain"));
  // Each ground tile is a 16-byte record and the six cells come row by row: record i is cell (i
  // mod 3, i / 3), so record 4 is (1, 1) and must carry texture 11 at byte 6.
  ASSERT_EQ(ground.size(), 6u * 16u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ground[16 * i + 6], char(10 * (i / 3) + i % 3)) << i;
  DecompressFile(MapPath("Tiny.rof"), MapPath("plain"));
  // Roof records are 4 bytes each, one per cell.
  EXPECT_EQ(ReadAll(MapPath("plain")).size(), 6u * 4u);
  DecompressFile(MapPath("Tiny.obj"), MapPath("plain"));
  const std::string objects = ReadAll(MapPath("plain"));
  // Only the two items are stored, each a fixed-size record whose byte 32 holds the texture value
  // checked next.
  ASSERT_EQ(objects.size(), 2u * TItem::kRecordSize);
  EXPECT_EQ(objects[32], char(84));  // cell (1, 0) comes before cell (2, 1)
  EXPECT_EQ(objects[TItem::kRecordSize + 32], char(83));
  EXPECT_EQ(ReadAll(MapPath("Tiny.bmm")),
            "Width=3\r\nHeight=2\r\nMapFile=Tiny\r\nRoofMapFile=Tiny\r\nObjectMapFile=Tiny\r\n");
}

// With IDs assigned, every loaded object must be found through the table under its own ID, and the
// six IDs must all differ and be above zero.
TEST_F(MapFiles, AssigningIDsEntersEveryLoadedObjectInTheTable) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  TMap loaded(true);
  Files(loaded).LoadMap(folder_.Path(), "Save2", true, true);
  std::vector<int32_t> ids;
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      for (TObjekt* o : CellList(loaded, x, y)) {
        EXPECT_EQ(loaded.ObjectByID(o->ID), o);
        ids.push_back(o->ID);
      }
    }
  }
  EXPECT_EQ(ids.size(), 6u);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_GT(ids.front(), 0);
}

// A map whose only object is not stored saves an object layer of zero bytes, the same empty
// container CompressFile makes from an empty file; loading it still clears the item placed in
// loaded beforehand.
TEST_F(MapFiles, AMapWithoutStoredObjectsGivesAnEmptyContainerAndLoadsEmpty) {
  TMap map(false);
  map.SetSize(12, 12);
  Put(map, 4, 4, std::make_unique<TParticle>());  // not stored
  Files(map).SaveMap(folder_.Path(), "Bare");
  EXPECT_EQ(fs::file_size(MapPath("Bare.obj")), 0u);

  TMap loaded(false);
  loaded.SetSize(12, 12);
  Put(loaded, 1, 1, Item(83));
  Files(loaded).LoadMap(folder_.Path(), "Bare", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_TRUE(loaded.ObjectsReady);
  EXPECT_EQ(ObjectsInCells(loaded), 0u);
  EXPECT_EQ(loaded.ObjectCount(), 0u);
}

// The object layer is replaced by 40 bytes that are no container at all; with the third argument
// false the load must still succeed, so that file is never opened.
TEST_F(MapFiles, LoadingWithoutObjectsEmptiesTheCellsAndNeverReadsTheObjectLayer) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  WriteAll(MapPath("Save2.obj"), std::string(40, '\x7f'));  // would fail if it were read

  TMap loaded(false);
  loaded.SetSize(40, 30);
  Put(loaded, 2, 2, Item(83));
  Put(loaded, 2, 2, std::make_unique<TBullet>());
  screen_.screens.clear();
  // A 60 ms stride makes every progress check draw a screen, so even the short clearing phase
  // leaves at least one.
  TSteppingClock everyCheck(60);
  TMapFiles files(loaded, screen_, everyCheck, &textures_);
  files.LoadMap(folder_.Path(), "Save2", false, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_TRUE(loaded.ObjectsReady);
  EXPECT_EQ(ObjectsInCells(loaded), 0u);
  EXPECT_EQ(loaded.ObjectCount(), 0u);
  // The moving and ageing lists are emptied as well, not only the cells.
  EXPECT_EQ(loaded.MovingCount(), 0u);
  EXPECT_EQ(loaded.AgeingCount(), 0u);
  // The texture preload still shows the objects as done.
  const std::vector<std::string> last = {"Loading Map: 100%", "Loading Roof: 100%",
                                         "Loading Objects: 100%", "preloading Textures: 100%"};
  ASSERT_FALSE(screen_.screens.empty());
  EXPECT_EQ(screen_.screens.back(), last);
  bool clearing = false;
  for (const auto& screen : screen_.screens) {
    clearing = clearing || screen.back().rfind("Clearing Objects: ", 0) == 0;
  }
  EXPECT_TRUE(clearing);
}

// Saver and loader share one screen and one stepping clock, so the recorded screens hold the whole
// save followed by the whole load.
TEST_F(MapFiles, EveryPhaseDrawsItsLinesInOrderWhenTheClockRuns) {
  BuildSource();
  TSteppingClock everyCheck(60);
  TMapFiles saver(source_, screen_, everyCheck, &textures_);
  saver.SaveMap(folder_.Path(), "Save2");
  TMap loaded(false);
  TMapFiles loader(loaded, screen_, everyCheck, &textures_);
  loader.LoadMap(folder_.Path(), "Save2", true, false);

  // The running labels in the order they first appear.
  std::vector<std::string> labels;
  for (const auto& screen : screen_.screens) {
    // The label is the bottom line's text up to and including ': ', which names the running phase;
    // consecutive repeats count once.
    const std::string label = screen.back().substr(0, screen.back().find(": ") + 2);
    if (labels.empty() || labels.back() != label) labels.push_back(label);
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Saving Map: ", "Saving Roof: ", "Saving Objects: ",
                                      "Loading Map: ", "Loading Roof: ", "Clearing Objects: ",
                                      "Loading Objects: ", "preloading Textures: "}));
  // The first screen of the ground phase shows cell 0 and the last one the
  // last cell; the texture lines run over ids 0 .. 3.
  EXPECT_EQ(screen_.screens.front(), std::vector<std::string>{"Saving Map: 0%"});
  // With every check drawing, the save's ground phase gives one screen per cell, so screen 1199 is
  // the last of its 1200 cells.
  const std::vector<std::string> lastGround = {"Saving Map: 100%"};
  EXPECT_EQ(screen_.screens[40 * 30 - 1], lastGround);  // cell 1199 of 1200: 99.9 -> 100
  // Four entries mean ids 0 to 3, each requested once and in order.
  EXPECT_EQ(textures_.requested, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(screen_.screens.back().back(), "preloading Textures: 100%");
  // The screen before last is id 2; its 67% and the final 100% match 2 and 3 of the three steps
  // past id 0.
  EXPECT_EQ(screen_.screens[screen_.screens.size() - 2].back(), "preloading Textures: 67%");
}

// The whole way to a device: a load draws its screens on the recording
// device, each a black clear, red lines 15 pixels apart, and a present.
TEST_F(MapFiles, ALoadDrawsItsProgressOnTheDevice) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  // The recording device keeps every drawn text and call, so the last four texts are the four
  // lines of the last screen.
  platform::RecordingGraphicsDevice device;
  TDeviceProgressScreen screen(device);
  TSteppingClock clock(60);
  TMap loaded(false);
  TMapFiles(loaded, screen, clock, &textures_).LoadMap(folder_.Path(), "Save2", true, false);
  ASSERT_TRUE(loaded.MapReady);

  const auto texts = device.Texts();
  ASSERT_GE(texts.size(), 4u);
  // The last screen: the texture preload at its last id.
  const std::vector<std::string> lines = {"Loading Map: 100%", "Loading Roof: 100%",
                                          "Loading Objects: 100%", "preloading Textures: 100%"};
  for (size_t i = 0; i < 4; ++i) {
    const auto& text = texts[texts.size() - 4 + i];
    EXPECT_EQ(text.Text, lines[i]);
    EXPECT_EQ(text.X, 0);
    // Lines stack from the top left, line i at y = 15i.
    EXPECT_EQ(text.Y, int32_t(15 * i));
    EXPECT_EQ(text.Colour, 0xFFFF0000u);
  }
  const auto& calls = device.Calls();
  ASSERT_GE(calls.size(), 2u);
  // The recorded calls open with a clear to 0xFF000000 and close with a present.
  EXPECT_EQ(calls.back().kind, platform::RecordedCall::Kind::Present);
  EXPECT_EQ(calls.front().kind, platform::RecordedCall::Kind::Clear);
  EXPECT_EQ(calls.front().Colour, 0xFF000000u);
}

// With neither the screen nor the texture table ready the load still completes, but draws no
// screen and requests no texture.
TEST_F(MapFiles, NothingIsDrawnOrPreloadedWhileTheRendererIsNotReady) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  screen_.ready = false;
  textures_.ready = false;
  screen_.screens.clear();
  TMap loaded(false);
  TSteppingClock everyCheck(60);
  TMapFiles(loaded, screen_, everyCheck, &textures_).LoadMap(folder_.Path(), "Save2", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_TRUE(screen_.screens.empty());
  EXPECT_TRUE(textures_.requested.empty());
}

// PreloadTextures also runs on its own; with a single entry it draws one screen, and that screen
// already shows 100%.
TEST_F(MapFiles, AOneEntryTextureTableShowsOneHundredPercent) {
  TMap map(false);
  map.SetSize(10, 10);
  TCountingTextures one(1);
  TSteppingClock everyCheck(60);
  TMapFiles files(map, screen_, everyCheck, &one);
  files.PreloadTextures();
  EXPECT_EQ(one.requested, std::vector<uint32_t>{0});
  ASSERT_EQ(screen_.screens.size(), 1u);
  EXPECT_EQ(screen_.screens[0].back(), "preloading Textures: 100%");
}

// Layers under other names and a hand-written description, with keys in any letter case, mixed
// line ends, a comment line and an unknown key, must load the same tiles, roofs and objects as the
// saved files.
TEST_F(MapFiles, HandWrittenDescriptionsLoadTheSame) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  fs::rename(MapPath("Save2.map"), MapPath("Ground.map"));
  fs::rename(MapPath("Save2.rof"), MapPath("Tops.rof"));
  fs::rename(MapPath("Save2.obj"), MapPath("Things.obj"));
  WriteAll(MapPath("Hand.bmm"),
           "; written by hand\nobjectmapfile=Things\nHEIGHT=30\nroofMapFile=Tops\r\n"
           "Author=someone\r\nwidth=40\rMAPFILE=Ground\n");
  TMap loaded(false);
  Files(loaded).LoadMap(folder_.Path(), "Hand", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_EQ(loaded.MapName, "Ground");
  EXPECT_EQ(loaded.ObjectMapName, "Things");
  EXPECT_EQ(*loaded.Tiles.At(39, 29), *source_.Tiles.At(39, 29));
  EXPECT_EQ(*loaded.Roofs.At(17, 3), *source_.Roofs.At(17, 3));
  EXPECT_EQ(AllRecords(loaded).size(), 6u);
}

// Without a description the load returns without an error and leaves every part of the map as it
// was: size, name, ready flag and objects.
TEST_F(MapFiles, AMissingDescriptionLeavesTheMapExactlyAsItWas) {
  TMap map(false);
  map.SetSize(15, 15);
  map.MapReady = true;
  map.MapName = "Old";
  Put(map, 1, 1, Item(83));
  Files(map).LoadMap(folder_.Path(), "Nowhere", true, false);
  EXPECT_TRUE(map.MapReady);
  EXPECT_EQ(map.Width(), 15);
  EXPECT_EQ(map.MapName, "Old");
  EXPECT_EQ(ObjectsInCells(map), 1u);
}

TEST_F(MapFiles, MissingLayersAreSkippedAndTheRestLoads) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  fs::remove(MapPath("Save2.rof"));
  fs::remove(MapPath("Save2.obj"));
  TMap loaded(false);
  loaded.SetSize(20, 20);
  // The target starts 20 by 20 with one item and a roof texture at (2, 2); the load resizes it to
  // 40 by 30.
  Put(loaded, 2, 2, Item(83));
  loaded.Roofs.At(2, 2)->RoofTexture = 41;
  Files(loaded).LoadMap(folder_.Path(), "Save2", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_EQ(loaded.Width(), 40);
  EXPECT_EQ(*loaded.Tiles.At(30, 20), *source_.Tiles.At(30, 20));
  // The layers that were not in the files keep what they held.
  EXPECT_EQ(loaded.Roofs.At(2, 2)->RoofTexture, 41);
  // Cells the resize adds, such as (30, 20) outside the old 20 by 20, start with roof texture 0.
  EXPECT_EQ(loaded.Roofs.At(30, 20)->RoofTexture, 0);
  // The object layer was missing, so the one item survives.
  EXPECT_EQ(ObjectsInCells(loaded), 1u);
}

// The failure rules: each file below ends in the named error, the map is not
// marked ready, and no scratch file stays behind.
TEST_F(MapFiles, DamagedFilesEndInAnErrorAndAMapThatIsNotReady) {
  // Each case starts from a fresh save and overwrites one file. Description parse failures are
  // conversion errors; a layer path outside Maps and layers with too few or cut records are file
  // errors; broken containers are compress errors.
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  const std::string groundContainer = ReadAll(MapPath("Save2.map"));
  const std::string objectContainer = ReadAll(MapPath("Save2.obj"));
  DecompressFile(MapPath("Save2.map"), folder_.Path() / "ground");
  DecompressFile(MapPath("Save2.obj"), folder_.Path() / "objects");
  const std::string ground = ReadAll(folder_.Path() / "ground");
  const std::string objects = ReadAll(folder_.Path() / "objects");

  // Packs content with the real CompressFile, so a case can wrap wrong content in a valid
  // container.
  auto packed = [&](const std::string& content) {
    WriteAll(folder_.Path() / "content", content);
    CompressFile(folder_.Path() / "content", folder_.Path() / "packed");
    return ReadAll(folder_.Path() / "packed");
  };
  enum class Error { File, Convert, Container };
  struct Case {
    const char* what;
    std::string file;
    std::string bytes;
    Error error;
  };
  std::string damaged = groundContainer;
  // Byte 20 lies past the 8-byte size header, inside the zlib stream.
  damaged[20] = static_cast<char>(damaged[20] ^ 0x55);
  // A ground layer 16 bytes short lacks one of its 1200 tiles, while 3 bytes short ends inside a
  // record. One byte after the object records is half of a two-byte class code. The last case
  // keeps the size header but replaces the stream with 30 bytes of 0x11.
  const Case cases[] = {
      {"width not a number", "Save2.bmm",
       "Width=forty\r\nHeight=30\r\nMapFile=Save2\r\nRoofMapFile=Save2\r\nObjectMapFile=Save2\r\n",
       Error::Convert},
      {"height missing", "Save2.bmm", "Width=40\r\nMapFile=Save2\r\n", Error::Convert},
      {"size out of range", "Save2.bmm", "Width=0\r\nHeight=30\r\n", Error::Convert},
      {"layer outside Maps", "Save2.bmm",
       "Width=40\r\nHeight=30\r\nMapFile=../Save2\r\nRoofMapFile=Save2\r\n", Error::File},
      {"ground one tile short", "Save2.map", packed(ground.substr(0, ground.size() - 16)),
       Error::File},
      {"ground cut mid-record", "Save2.map", packed(ground.substr(0, ground.size() - 3)),
       Error::File},
      {"damaged container", "Save2.map", damaged, Error::Container},
      {"container cut short", "Save2.map", groundContainer.substr(0, groundContainer.size() / 2),
       Error::Container},
      {"object record cut short", "Save2.obj", packed(objects.substr(0, objects.size() - 1)),
       Error::File},
      {"lone class code byte", "Save2.obj", packed(objects + "\x02"), Error::File},
      {"object container damaged", "Save2.obj",
       objectContainer.substr(0, 8) + std::string(30, '\x11'), Error::Container},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files(source_).SaveMap(folder_.Path(), "Save2");
    WriteAll(MapPath(c.file), c.bytes);
    TMap map(false);
    // MapReady is set before the load, so the check below shows that a failing load clears it.
    map.MapReady = true;
    TMapFiles files(map, screen_, clock_, &textures_);
    switch (c.error) {
      case Error::File:
        EXPECT_THROW(files.LoadMap(folder_.Path(), "Save2", true, false), EContentFileError);
        break;
      case Error::Convert:
        EXPECT_THROW(files.LoadMap(folder_.Path(), "Save2", true, false), EContentConvertError);
        break;
      case Error::Container:
        EXPECT_THROW(files.LoadMap(folder_.Path(), "Save2", true, false), ECompressError);
        break;
    }
    EXPECT_FALSE(map.MapReady);
    // A failed load leaves no scratch or replacement file among the map files.
    EXPECT_EQ(FileNames(folder_.Maps()),
              (std::vector<std::string>{"Save2.bmm", "Save2.map", "Save2.obj", "Save2.rof"}));
    EXPECT_TRUE(OwnScratchFiles().empty());
  }
}

// The roof and object layers unpack on a helper thread while the ground
// unpacks; errors must still come in layer order, and a layer after the
// failing one must stay as it was.
TEST_F(MapFiles, ErrorsComeInLayerOrderAndTheLayersAfterStayAsTheyWere) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  DecompressFile(MapPath("Save2.map"), folder_.Path() / "ground");
  DecompressFile(MapPath("Save2.rof"), folder_.Path() / "roof");
  const std::string ground = ReadAll(folder_.Path() / "ground");
  const std::string roof = ReadAll(folder_.Path() / "roof");
  const std::string roofContainer = ReadAll(MapPath("Save2.rof"));
  const std::string objectContainer = ReadAll(MapPath("Save2.obj"));
  auto packed = [&](const std::string& content) {
    WriteAll(folder_.Path() / "content", content);
    CompressFile(folder_.Path() / "content", folder_.Path() / "packed");
    return ReadAll(folder_.Path() / "packed");
  };
  // Ground and roof are cut by one record each, the roof container has a byte flipped, and the
  // object stream is replaced by filler.
  const std::string shortGround = packed(ground.substr(0, ground.size() - 16));
  const std::string shortRoof = packed(roof.substr(0, roof.size() - 4));
  std::string damagedRoof = roofContainer;
  damagedRoof[20] = static_cast<char>(damagedRoof[20] ^ 0x55);
  const std::string damagedObjects = objectContainer.substr(0, 8) + std::string(30, '\x11');

  enum class Loaded { Nothing, Ground, GroundAndRoof };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* message;  // part of the error's text; nullptr: a container error
    Loaded loaded;
  };
  // Loaded names the layers that must have come in before the first failure; message is part of
  // the expected file error's text, and nullptr stands for a container error.
  const Case cases[] = {
      {"every layer broken",
       {{"Save2.map", shortGround}, {"Save2.rof", damagedRoof}, {"Save2.obj", damagedObjects}},
       "Ground layer",
       Loaded::Nothing},
      {"roof short, objects broken",
       {{"Save2.rof", shortRoof}, {"Save2.obj", damagedObjects}},
       "Roof layer",
       Loaded::Ground},
      {"roof container damaged", {{"Save2.rof", damagedRoof}}, nullptr, Loaded::Ground},
      {"object container damaged", {{"Save2.obj", damagedObjects}}, nullptr, Loaded::GroundAndRoof},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files(source_).SaveMap(folder_.Path(), "Save2");
    for (const auto& [file, bytes] : c.files) WriteAll(MapPath(file), bytes);
    TMap target(false);
    target.SetSize(40, 30);
    // Seed 99 gives tiles unlike the source's seed 7, so the checks below can tell old tiles from
    // loaded ones.
    FillTiles(target, 99);
    const TMapTile oldGround = *target.Tiles.At(5, 5);
    const TRoofTile oldRoof = *target.Roofs.At(5, 5);
    // An item placed before the load; in every case it must survive, even when only the object
    // container is broken, so the cells are never cleared by a load that fails this way.
    TItem* kept = Put(target, 1, 1, Item(4242));
    TMapFiles files(target, screen_, clock_, &textures_);
    try {
      // A load that does not throw is itself a failure of the case.
      files.LoadMap(folder_.Path(), "Save2", true, false);
      ADD_FAILURE() << "the load did not fail";
    } catch (const EContentFileError& error) {
      ASSERT_NE(c.message, nullptr) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    } catch (const ECompressError& error) {
      EXPECT_EQ(c.message, nullptr) << error.what();
    }
    EXPECT_FALSE(target.MapReady);
    // Ground comes in unless the ground layer is the first broken one; the roof comes in only when
    // the object layer is the sole failure.
    EXPECT_EQ(*target.Tiles.At(5, 5),
              c.loaded == Loaded::Nothing ? oldGround : *source_.Tiles.At(5, 5));
    EXPECT_EQ(*target.Roofs.At(5, 5),
              c.loaded == Loaded::GroundAndRoof ? *source_.Roofs.At(5, 5) : oldRoof);
    // The objects are never reached: the one there before is still there.
    EXPECT_EQ(CellList(target, 1, 1), std::vector<TObjekt*>{kept});
    EXPECT_EQ(ObjectsInCells(target), 1u);
    EXPECT_TRUE(OwnScratchFiles().empty());
  }
}

// A reload builds the new objects in the storage of the cleared ones; the
// map must come out the same as a first load, IDs and all, whatever kinds of
// objects were there before.
TEST_F(MapFiles, ReloadingOverLoadedObjectsGivesTheSameMap) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  TMap fresh(true);
  // The reference is a first load with IDs into an empty map.
  Files(fresh).LoadMap(folder_.Path(), "Save2", true, true);
  const auto expected = AllRecords(fresh);

  TMap reloaded(true);
  reloaded.SetSize(40, 30);
  // Objects of other kinds and more of them than the map holds, and a player
  // that must stay.
  for (int i = 0; i < 50; ++i) Put(reloaded, i % 40, i % 30, std::make_unique<TBullet>());
  Put(reloaded, 3, 2, Item(1));
  TPlayer* player = Put(reloaded, 0, 0, std::make_unique<TPlayer>());
  // The same TMapFiles reloads three times, so each round loads over the objects the round before
  // placed.
  TMapFiles files = Files(reloaded);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    files.LoadMap(folder_.Path(), "Save2", true, true);
    ASSERT_TRUE(reloaded.MapReady);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        for (TObjekt* o : CellList(reloaded, x, y)) {
          // The player was never in the file and is left out of the comparison.
          if (o == player) continue;
          records.push_back(RecordOf(*o));
          ASSERT_NE(o->ID, 0);
          EXPECT_EQ(reloaded.ObjectByID(o->ID), o);
        }
      }
    }
    EXPECT_EQ(records, expected);
    // The player stays at the head of cell (0, 0), ahead of the loaded car.
    EXPECT_EQ(CellList(reloaded, 0, 0).front(), player);
    // Six loaded objects plus the player: the 50 bullets and the extra item are gone.
    EXPECT_EQ(reloaded.ObjectCount(), expected.size() + 1);
  }
}

TEST_F(MapFiles, AShortGroundLayerChangesNoTile) {
  TMap map(false);
  map.SetSize(10, 10);
  map.Tiles.At(0, 0)->Texture = 77;
  Files(map).SaveMap(folder_.Path(), "Ten");
  TMap target(false);
  target.SetSize(10, 10);
  target.Tiles.At(0, 0)->Texture = 5;
  // A description that asks for more cells than the layer holds.
  WriteAll(MapPath("Ten.bmm"), "Width=10\r\nHeight=11\r\nMapFile=Ten\r\n");
  // 10 by 11 asks for 110 tiles of the 100 the layer holds, which is a file error.
  EXPECT_THROW(Files(target).LoadMap(folder_.Path(), "Ten", false, false), EContentFileError);
  // The layer's first record would set texture 77 here; 5 remaining shows no tile was written
  // before the shortage was found.
  EXPECT_EQ(target.Tiles.At(0, 0)->Texture, 5);
}

TEST_F(MapFiles, ExtraRecordsBeyondTheMapAreIgnored) {
  TMap big(false);
  big.SetSize(20, 20);
  FillTiles(big, 3);
  Files(big).SaveMap(folder_.Path(), "Big");
  // The description halves the height of a map saved with 400 records per layer and names no
  // object layer, which this load does not ask for.
  WriteAll(MapPath("Big.bmm"), "Width=20\r\nHeight=10\r\nMapFile=Big\r\nRoofMapFile=Big\r\n");
  TMap loaded(false);
  Files(loaded).LoadMap(folder_.Path(), "Big", false, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_EQ(loaded.Height(), 10);
  EXPECT_EQ(*loaded.Tiles.At(19, 9), *big.Tiles.At(19, 9));  // row order: the first ten rows
}

// A hand-made object layer: records the map may or may not take.
class ObjectLayer : public MapFiles {
 protected:
  // Ten by ten, with a description naming Odd for every layer; only Odd.obj is ever written, so
  // the ground and roof layers are missing and skipped, and each test loads the object layer
  // alone.
  void SetUp() override {
    map_.SetSize(10, 10);
    WriteAll(MapPath("Odd.bmm"),
             "Width=10\r\nHeight=10\r\nMapFile=Odd\r\nRoofMapFile=Odd\r\nObjectMapFile=Odd\r\n");
  }
  static std::string Record(const TObjekt& object) {
    const auto bytes = RecordOf(object);
    return std::string(bytes.begin(), bytes.end());
  }
  // The whole kRecordSize buffer is returned, whatever length WriteFileRecord reports.
  static std::string PlayerRecord(const TPlayer& player) {
    std::vector<uint8_t> bytes(TPlayer::kRecordSize);
    int32_t length = 0;
    player.WriteFileRecord(bytes, length);
    return std::string(bytes.begin(), bytes.end());
  }
  static std::unique_ptr<TItem> ItemAt(int x, int y, uint16_t texture) {
    auto item = Item(texture);
    item->CellX = static_cast<uint16_t>(x);
    item->CellY = static_cast<uint16_t>(y);
    return item;
  }
  // Packs content as Odd.obj, then loads with objects and IDs.
  void Load(const std::string& content) {
    WriteAll(folder_.Path() / "content", content);
    CompressFile(folder_.Path() / "content", MapPath("Odd.obj"));
    Files(map_).LoadMap(folder_.Path(), "Odd", true, true);
  }
  std::vector<uint16_t> Textures() {
    std::vector<uint16_t> textures;
    for (int32_t y = 0; y < 10; ++y) {
      for (int32_t x = 0; x < 10; ++x) {
        for (TObjekt* o : CellList(map_, x, y)) textures.push_back(o->Texture);
      }
    }
    return textures;
  }

  TMap map_{true};
};

TEST_F(ObjectLayer, AnUnknownClassCodeEndsTheReadingAndKeepsWhatCameBefore) {
  // Two class code bytes the loader does not know, followed by 100 filler bytes.
  const std::string unknown = std::string("\x2a\x00", 2) + std::string(100, '\x01');
  Load(Record(*ItemAt(1, 1, 83)) + unknown + Record(*ItemAt(2, 2, 84)));
  // The unknown code stops the reading without an error: the map is ready, the item before it
  // placed, the item after it never read.
  EXPECT_TRUE(map_.MapReady);
  EXPECT_EQ(Textures(), std::vector<uint16_t>{83});
}

TEST_F(ObjectLayer, ReportsTheStopAndTheSkips) {
  // Built without a texture table; only the object layer is read, through LoadObjectLayer.
  TMapFiles files(map_, screen_, clock_);
  std::vector<std::string> warnings;
  files.SetWarningSink([&warnings](const std::string& line) { warnings.push_back(line); });
  TPlayer player;
  player.CellX = player.CellY = 1;
  const std::string inventory("\x03\x00", 2);  // a class without a record
  // In order: a placed item, a player and a particle skipped as local, an item at column 10
  // outside the map, a placed item at (4, 4), then the two bytes of class code 3 and four more
  // bytes, so UnreadBytes is 2 + 4 = 6, counting the code.
  WriteAll(folder_.Path() / "content", Record(*ItemAt(1, 1, 83)) + PlayerRecord(player) +
                                           Record(TParticle()) + Record(*ItemAt(10, 3, 85)) +
                                           Record(*ItemAt(4, 4, 84)) + inventory + "rest");
  CompressFile(folder_.Path() / "content", MapPath("Odd.obj"));
  files.LoadObjectLayer(MapPath("Odd.obj"), false);
  const TObjectLayerReport& report = files.LastObjectLayer();
  EXPECT_EQ(report.Loaded, 2u);
  EXPECT_EQ(report.SkippedLocal, 2u);    // the player and the particle
  EXPECT_EQ(report.SkippedOutside, 1u);  // column 10 of a 10-column map
  EXPECT_TRUE(report.StoppedAtUnknownCode);
  EXPECT_EQ(report.UnknownCode, 3);
  EXPECT_EQ(report.UnreadBytes, 6u);
  EXPECT_EQ(Textures(), (std::vector<uint16_t>{83, 84}));
  // Two warning lines reach the sink.
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(map_.ObjectsReady);
}

TEST_F(ObjectLayer, ClearingKeepsPlayersAndDestroysEverythingElse) {
  auto player = std::make_unique<TPlayer>();
  TPlayer* kept = Put(map_, 5, 5, std::move(player));
  Put(map_, 5, 5, ItemAt(5, 5, 83));
  TItem* doomed = Put(map_, 6, 6, ItemAt(6, 6, 84));
  // watch refers to an item the load must free; the test expects it to turn false.
  TObjektRef<TObjekt> watch(doomed);
  Load(Record(*ItemAt(5, 5, 85)));
  EXPECT_FALSE(watch);  // freed, not left behind
  const auto cell = CellList(map_, 5, 5);
  ASSERT_EQ(cell.size(), 2u);
  // The kept player stays first in its cell and the loaded item follows it.
  EXPECT_EQ(cell[0], kept);
  EXPECT_EQ(cell[1]->Texture, 85);
  EXPECT_EQ(map_.ObjectCount(), 2u);
}

// A layer that fails part way leaves the records before the failure placed
// and none of the cleared objects, whatever class each old object was and
// however many there were.
TEST_F(ObjectLayer, AFailureHalfWayLeavesNoneOfTheClearedObjects) {
  // The rounds differ in how the layer ends after two good records: an unknown class code, which
  // only stops the reading, or a third record one byte short, which fails the load.
  for (const bool unknownCode : {false, true}) {
    SCOPED_TRACE(unknownCode ? "unknown class code" : "record cut short");
    TPlayer* kept = Put(map_, 5, 5, std::make_unique<TPlayer>());
    std::vector<TObjektRef<TObjekt>> watches;
    for (int i = 0; i < 30; ++i) {
      // Sixty objects across the first three rows, each watched, so any survivor of the clearing
      // is caught.
      watches.emplace_back(Put(map_, i % 10, i / 10, std::make_unique<TBullet>()));
      watches.emplace_back(Put(map_, i % 10, i / 10, ItemAt(i % 10, i / 10, 90)));
    }
    const std::string placed = Record(*ItemAt(1, 1, 83)) + Record(*ItemAt(2, 2, 84));
    const std::string last = Record(*ItemAt(3, 3, 85));
    const std::string tail =
        unknownCode ? std::string("\x2a\x00", 2) + last : last.substr(0, last.size() - 1);
    if (unknownCode) {
      Load(placed + tail);
      EXPECT_TRUE(map_.MapReady);
    } else {
      EXPECT_THROW(Load(placed + tail), EContentFileError);
      EXPECT_FALSE(map_.MapReady);
    }
    for (const auto& watch : watches) EXPECT_FALSE(watch);
    // Row order gives (1, 1), (2, 2), then the player at (5, 5); the third item never arrives in
    // either round.
    EXPECT_EQ(Textures(), (std::vector<uint16_t>{83, 84, kept->Texture}));
    EXPECT_EQ(CellList(map_, 5, 5), std::vector<TObjekt*>{kept});
    EXPECT_EQ(map_.ObjectCount(), 3u);
    // The player is destroyed so the next round starts with only its own objects.
    map_.DestroyObject(*kept);
  }
}

TEST_F(ObjectLayer, AMissingObjectLayerKeepsTheObjects) {
  Put(map_, 3, 3, ItemAt(3, 3, 83));
  // A fresh map starts without ObjectsReady, so the flag checked below must come from the load.
  ASSERT_FALSE(map_.ObjectsReady);
  Files(map_).LoadMap(folder_.Path(), "Odd", true, true);
  EXPECT_TRUE(map_.MapReady);
  EXPECT_TRUE(map_.ObjectsReady) << "the objects that stayed must animate";
  EXPECT_EQ(Textures(), std::vector<uint16_t>{83});
}

// The small map is saved with no objects; the target is 30 by 30 with a player and an item at (25,
// 4).
TEST_F(MapFiles, ShrinkingMovesPlayersInDroppedCellsInsteadOfFreeingThem) {
  TMap small(false);
  small.SetSize(10, 10);
  Files(small).SaveMap(folder_.Path(), "Small");
  TMap map(false);
  map.SetSize(30, 30);
  auto player = std::make_unique<TPlayer>();
  TPlayer* slotPlayer = Put(map, 25, 4, std::move(player));
  Put(map, 25, 4, Item(83));
  Files(map).LoadMap(folder_.Path(), "Small", false, false);
  ASSERT_EQ(map.Width(), 10);
  // Column 25 is past the new width of 10, so the player moves to the last column, 9, keeping row
  // 4.
  EXPECT_EQ(slotPlayer->CellX, 9);
  EXPECT_EQ(slotPlayer->CellY, 4);
  EXPECT_EQ(CellList(map, 9, 4), std::vector<TObjekt*>{slotPlayer});
  // Only the player is left; the item is gone.
  EXPECT_EQ(map.ObjectCount(), 1u);
}

// Save failures: the old files stay as they were and still load.
TEST_F(MapFiles, AFailedSaveLeavesTheOldFilesIntact) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  const std::string oldGround = ReadAll(MapPath("Save2.map"));
  const std::string oldRoof = ReadAll(MapPath("Save2.rof"));
  // New tiles, so a save that did replace the files would change their bytes.
  FillTiles(source_, 99);
  // Something in the way of the replacement: packing fails between writing
  // the scratch file and the rename.
  fs::create_directory(ReplacementPath(MapPath("Save2.map")));
  // The folder at the replacement path makes the save fail as a compress error, and neither the
  // ground nor the roof file changes.
  EXPECT_THROW(Files(source_).SaveMap(folder_.Path(), "Save2"), ECompressError);
  EXPECT_EQ(ReadAll(MapPath("Save2.map")), oldGround);
  EXPECT_EQ(ReadAll(MapPath("Save2.rof")), oldRoof);
  // With the obstacle removed, the folder lists the four files alone.
  fs::remove(ReplacementPath(MapPath("Save2.map")));
  EXPECT_EQ(FileNames(folder_.Maps()),
            (std::vector<std::string>{"Save2.bmm", "Save2.map", "Save2.obj", "Save2.rof"}));
  TMap loaded(false);
  Files(loaded).LoadMap(folder_.Path(), "Save2", true, false);
  EXPECT_TRUE(loaded.MapReady);

  // The rename itself refused (the target is a folder): the replacement is gone.
  fs::remove(MapPath("Save2.rof"));
  // A non-empty folder where Save2.rof should be makes the final rename fail, which is a file
  // error.
  fs::create_directory(MapPath("Save2.rof"));
  fs::create_directory(MapPath("Save2.rof") / "inside");
  EXPECT_THROW(Files(source_).SaveMap(folder_.Path(), "Save2"), EContentFileError);
  EXPECT_FALSE(fs::exists(ReplacementPath(MapPath("Save2.rof"))));
  EXPECT_TRUE(OwnScratchFiles().empty());
}

// Left-overs of a crash beside the layers, in the old scratch naming too,
// neither disturb a load nor are taken for its own files.
TEST_F(MapFiles, LeftOversOfACrashDoNotDisturbALoad) {
  BuildSource();
  Files(source_).SaveMap(folder_.Path(), "Save2");
  // A file in the .ma_ naming that TemporaryPath produces and a .obj.new file stand beside the
  // layers.
  WriteAll(MapPath("Save2.ma_"), "left over by a crash");
  WriteAll(MapPath("Save2.obj.new"), "half a container");
  TMap loaded(false);
  Files(loaded).LoadMap(folder_.Path(), "Save2", true, false);
  EXPECT_TRUE(loaded.MapReady);
  EXPECT_EQ(AllRecords(loaded).size(), 6u);
  // The load neither reads nor removes the .ma_ file.
  EXPECT_EQ(ReadAll(MapPath("Save2.ma_")), "left over by a crash");
  // The next save replaces the half-written replacement.
  Files(loaded).SaveMap(folder_.Path(), "Save2");
  EXPECT_FALSE(fs::exists(MapPath("Save2.obj.new")));
}

// Scratch files live in the temporary folder under names of their process,
// so two games loading the same map at once never share one.
TEST_F(MapFiles, ScratchFilesAreTheProcessesOwn) {
  // Two calls for the same layer give different paths.
  const fs::path a = ScratchPath(MapPath("Save2.map"));
  const fs::path b = ScratchPath(MapPath("Save2.map"));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), fs::temp_directory_path());
  EXPECT_EQ(a.filename().string().rfind(ScratchPrefix(::getpid()), 0), 0u);
  // The name ends with the layer's name with the last letter of its extension replaced by '_', as
  // TemporaryPath also does beside the layer.
  EXPECT_TRUE(a.filename().string().ends_with("-Save2.ma_"));
  EXPECT_EQ(TemporaryPath(MapPath("Save2.obj")), MapPath("Save2.ob_"));
}

TEST_F(MapFiles, MapNamesThatLeaveTheMapsFolderAreRefused) {
  TMap map(false);
  map.SetSize(10, 10);
  // The save throws before writing any file outside Maps.
  EXPECT_THROW(Files(map).SaveMap(folder_.Path(), "../Escape"), EContentFileError);
  EXPECT_FALSE(fs::exists(folder_.Path() / "Escape.map"));
}

// A process killed at a random moment of a save leaves files that load, each
// layer holding either the old or the new content.
TEST_F(MapFiles, AProcessKilledDuringASaveLeavesLoadableFiles) {
  // Two versions of a 256 by 256 map, differing in every tile and in holding one item or two, so
  // each loaded layer shows which save it came from.
  TMap first(false);
  first.SetSize(256, 256);
  FillTiles(first, 1);
  Put(first, 3, 3, Item(83));
  TMap second(false);
  second.SetSize(256, 256);
  FillTiles(second, 2);
  Put(second, 4, 4, Item(84));
  Put(second, 4, 4, Item(85));
  Files(first).SaveMap(folder_.Path(), "Save2");

  std::mt19937 random(2024);
  int newerSeen = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves the two versions in turn until it is killed.
      TNullProgressScreen quiet;
      platform::ManualClock still;
      // The child saves forever with no drawing and a clock that does not move; only the kill ends
      // it.
      for (;;) {
        TMapFiles(second, quiet, still).SaveMap(folder_.Path(), "Save2");
        TMapFiles(first, quiet, still).SaveMap(folder_.Path(), "Save2");
      }
    }
    // Waits 20 to 319 ms; the fixed seed gives the same waits on every run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 300));
    kill(child, SIGKILL);
    int status = 0;
    // Reaping the child first means it writes nothing more while its scratch files are removed.
    waitpid(child, &status, 0);
    // The killed child's scratch files carry its process ID in their names, which is how they are
    // found.
    for (const fs::path& left : content_test::ScratchFilesOf(child)) fs::remove(left);

    TMap loaded(false);
    Files(loaded).LoadMap(folder_.Path(), "Save2", true, false);
    ASSERT_TRUE(loaded.MapReady) << round;
    const TMapTile& corner = *loaded.Tiles.At(255, 255);
    // groundFirst reflects the ground layer only; the object layer may hold either version's one
    // or two items on its own.
    const bool groundFirst = corner == *first.Tiles.At(255, 255);
    EXPECT_TRUE(groundFirst || corner == *second.Tiles.At(255, 255)) << round;
    const auto records = AllRecords(loaded);
    EXPECT_TRUE(records.size() == 1u || records.size() == 2u) << round;
    // Counts the rounds whose ground came from the second version.
    newerSeen += groundFirst ? 0 : 1;
  }
  // Not a requirement, only a sign the kills landed in different places.
  RecordProperty("SecondVersionSeen", newerSeen);
}

}  // namespace
