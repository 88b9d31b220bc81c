// libFuzzer target: arbitrary bytes as the content of a map's object layer.
// Loading must end in a content error or a map whose every listed object is
// a stored class, in its cell, inside the map; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "content/CompressU.h"
#include "content/ContentErrors.h"
#include "content/MapFilesU.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("brassmoor_fuzz_objects_" + std::to_string(random()));
    fs::create_directories(path_ / "Maps");
    std::ofstream(path_ / "Maps" / "F.bmm") << "Width=12\r\nHeight=9\r\nObjectMapFile=F\r\n";
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Scratch() {
  static const ScratchDir dir;
  return dir.path();
}

// One host map for the whole run: its ID table is large to make.
TMap& World() {
  static TMap map(true);
  return map;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the load's variant; the rest is the layer.
  const bool assignIDs = (data[0] & 1) != 0;
  const fs::path content = Scratch() / "content";
  {
    std::ofstream out(content, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  CompressFile(content, Scratch() / "Maps" / "F.obj");

  TMap& map = World();
  TNullProgressScreen screen;
  platform::ManualClock clock;
  TMapFiles files(map, screen, clock);
  try {
    files.LoadMap(Scratch(), "F", true, assignIDs);
  } catch (const EContentError&) {
    if (map.MapReady) Fail("a failed load left the map ready");
  }

  size_t listed = 0;
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      for (TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        ++listed;
        if (!o->Replicated) Fail("an unstored class was placed");
        if (o->CellX != x || o->CellY != y) Fail("an object sits in another cell than its own");
        if (assignIDs && map.MapReady && o->ID != 0 && map.ObjectByID(o->ID) != o) {
          Fail("an assigned ID does not lead back to its object");
        }
      }
    }
  }
  if (map.MapReady && listed != files.LastObjectLayer().Loaded) Fail("objects lost or doubled");
  return 0;
}
