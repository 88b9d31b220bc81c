// Timed program: save and load of a 1024 x 1024 map with 100,000 objects,
// against plain zlib level-9 compression and decompression of the same
// uncompressed layer bytes in the same run. Loads are measured where players
// wait: the first load into an empty map, as at startup, and the reload (F9)
// over the same map already loaded, which must also clear its objects.
// Targets: the save and the first load within 1.5 times, the reload within 2
// times, measured against the plain work including the same file I/O (the
// compressed bytes written and flushed to disk, or read back), since a save
// and a load cannot skip theirs; the bare in-memory zlib figures are printed
// as well.
// A save deflates on a second core and a load unpacks the roof and object
// layers on one while the ground unpacks: the targets are on wall-clock time,
// and the processor-time ratios are printed beside them.
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/CompressU.h"
#include "content/MapFilesU.h"
#include "content/ProgressScreenU.h"
#include "platform/Clock.h"
#include "world/ItemObjekts.h"
#include "world/ObjectU.h"
#include "world/Random.h"
#include "world/WorldU.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSide = 1024;
constexpr int kObjects = 100'000;
// The machine is shared: the best of several interleaved runs is the figure
// least disturbed by other work. A load keeps two cores busy for 25 ms, so it
// needs more runs than single-threaded work to meet a quiet moment.
constexpr int kRuns = 15;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Best wall-clock and best processor time of the runs of one task.
struct TBest {
  double Wall = 1e300;
  double Cpu = 1e300;

  void Time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    work();
    Cpu = std::min(Cpu, CpuSeconds() - cpuStart);
    Wall = std::min(
        Wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAndFlush(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fflush(file);
  ::fsync(::fileno(file));
  std::fclose(file);
}

void FillMap(TMap& map) {
  TRandom random;
  random.Seed(1234);
  map.SetSize(kSide, kSide);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) *map.Tiles.At(x, y) = NewGroundTile(random);
  }
  for (int i = 0; i < kObjects; ++i) {
    auto item = std::make_unique<TItem>();
    item->CellX = static_cast<uint16_t>(random.Random(kSide));
    item->CellY = static_cast<uint16_t>(random.Random(kSide));
    item->Replicated = true;
    std::unique_ptr<TObjekt> object = std::move(item);
    map.Insert(object);
  }
  map.MapReady = map.ObjectsReady = true;
}

// What a load must do with the objects beyond unpacking them, done directly
// on the map: make each object of the layer, read its record, give it an ID
// and place it, then destroy them all again as the next load does.
void BuildAndClearObjects(TMap& map, std::span<const uint8_t> layer) {
  for (size_t at = 0; at + 2 <= layer.size();) {
    const TObjektClass* objectClass =
        ClassForCode(static_cast<uint16_t>(layer[at] | layer[at + 1] << 8));
    std::unique_ptr<TObjekt> object = objectClass ? objectClass->Create() : nullptr;
    if (!object) break;
    int32_t position = 0;
    object->ReadRecord(layer.subspan(at + 2, static_cast<size_t>(object->RecordSize - 2)),
                       position);
    at += static_cast<size_t>(object->RecordSize);
    map.RegisterObject(*object);
    map.Insert(object);
  }
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      while (TObjekt* head = map.CellHead(x, y)) map.DestroyObject(*head);
    }
  }
}

// target: the ratio the wall-clock time must keep, or 0 for a figure alone.
void PrintRatio(const char* what, const TBest& work, const TBest& base, double target) {
  std::printf("  vs %-44s %.3f s / %.3f s cpu: ratio %.2f / %.2f cpu", what, base.Wall, base.Cpu,
              work.Wall / base.Wall, work.Cpu / base.Cpu);
  if (target > 0) std::printf(" (target <= %.1f)", target);
  std::printf("\n");
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bm_mapbench_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Maps");
  platform::SteadyClock clock;
  TNullProgressScreen screen;

  TMap source(true);
  FillMap(source);
  TMapFiles saver(source, screen, clock);
  saver.SaveMap(dir, "Bench");

  // The same uncompressed bytes the layers hold.
  std::vector<std::vector<uint8_t>> raw;
  for (const char* ext : {".map", ".rof", ".obj"}) {
    const fs::path packed = dir / "Maps" / (std::string("Bench") + ext);
    const fs::path plain = dir / (std::string("plain") + ext);
    DecompressFile(packed, plain);
    raw.push_back(ReadAll(plain));
    fs::remove(plain);
  }
  std::vector<std::vector<uint8_t>> compressed(raw.size());
  auto compress = [&] {
    for (size_t i = 0; i < raw.size(); ++i) {
      uLongf size = compressBound(raw[i].size());
      compressed[i].resize(size);
      compress2(compressed[i].data(), &size, raw[i].data(), raw[i].size(), 9);
      compressed[i].resize(size);
    }
  };
  auto decompress = [&](const std::vector<std::vector<uint8_t>>& packed) {
    for (size_t i = 0; i < raw.size(); ++i) {
      std::vector<uint8_t> out(raw[i].size());
      uLongf size = out.size();
      uncompress(out.data(), &size, packed[i].data(), packed[i].size());
    }
  };
  auto plainPath = [&](size_t i) { return dir / ("plain" + std::to_string(i) + ".z"); };

  TMap target(true);
  TMapFiles loader(target, screen, clock);
  TMap floorMap(true);
  floorMap.SetSize(kSide, kSide);
  TBest save, firstLoad, reload, plainCompress, plainCompressIO, plainDecompress, plainDecompressIO,
      objects;
  bool firstLoaded = true;
  for (int run = 0; run < kRuns; ++run) {
    save.Time([&] { saver.SaveMap(dir, "Bench"); });
    {
      // A map as startup makes it; making and freeing it are not timed.
      auto empty = std::make_unique<TMap>(true);
      TMapFiles firstLoader(*empty, screen, clock);
      firstLoad.Time([&] { firstLoader.LoadMap(dir, "Bench", true, true); });
      firstLoaded = firstLoaded && empty->ObjectCount() == size_t(kObjects);
    }
    reload.Time([&] { loader.LoadMap(dir, "Bench", true, true); });
    plainCompress.Time(compress);
    plainCompressIO.Time([&] {
      compress();
      for (size_t i = 0; i < compressed.size(); ++i) WriteAndFlush(plainPath(i), compressed[i]);
    });
    plainDecompress.Time([&] { decompress(compressed); });
    plainDecompressIO.Time([&] {
      std::vector<std::vector<uint8_t>> packed;
      for (size_t i = 0; i < compressed.size(); ++i) packed.push_back(ReadAll(plainPath(i)));
      decompress(packed);
    });
    objects.Time([&] { BuildAndClearObjects(floorMap, raw[2]); });
  }
  if (!firstLoaded || !target.MapReady || target.Width() != kSide ||
      target.ObjectCount() != size_t(kObjects)) {
    std::fprintf(stderr, "the saved map did not load back\n");
    return 2;
  }
  fs::remove_all(dir);

  size_t bytes = 0;
  for (const auto& r : raw) bytes += r.size();
  std::printf("map %d x %d, %d objects, %.1f MB uncompressed (best of %d runs, wall and cpu)\n",
              kSide, kSide, kObjects, static_cast<double>(bytes) / 1e6, kRuns);
  std::printf("save %.3f s / %.3f s cpu\n", save.Wall, save.Cpu);
  PrintRatio("plain level-9 compression", save, plainCompress, 0);
  PrintRatio("plain level-9 compression, written and fsynced", save, plainCompressIO, 1.5);
  TBest floor{plainDecompressIO.Wall + objects.Wall, plainDecompressIO.Cpu + objects.Cpu};
  std::printf("  (making, placing and destroying the %d objects alone: %.3f s / %.3f s cpu)\n",
              kObjects, objects.Wall, objects.Cpu);
  const struct {
    const char* name;
    const TBest& best;
    double target;
  } loads[] = {{"first load into an empty map", firstLoad, 1.5},
               {"reload over the loaded map", reload, 2.0}};
  bool met = save.Wall / plainCompressIO.Wall <= 1.5;
  for (const auto& load : loads) {
    std::printf("%s %.3f s / %.3f s cpu\n", load.name, load.best.Wall, load.best.Cpu);
    PrintRatio("plain decompression", load.best, plainDecompress, 0);
    PrintRatio("plain decompression, read from the files", load.best, plainDecompressIO,
               load.target);
    PrintRatio("decompression from the files plus objects", load.best, floor, 0);
    met = met && load.best.Wall / plainDecompressIO.Wall <= load.target;
  }
  return met ? 0 : 1;
}
