// DXGraphics::DrawFrame on the null device over a 512 x 512 map with an object
// in every cell, at zoom 1 and at the smallest zoom (the widest range,
// 323 x 243 cells). Targets: under 2 ms and under 16 ms a frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/headless/NullGraphicsDevice.h"
#include "render/RenderU.h"
#include "world/InterfaceU.h"
#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

// With one item per cell this gives 512 x 512 = 262,144 objects, and the roof and texture patterns
// below repeat many times across the map.
constexpr int kMapSide = 512;
// The table gets this many lines, and every one names the same one-byte tile.png, so any texture
// index the scene uses below this count resolves to that file.
constexpr int kTextures = 620;

struct Scene {
  std::filesystem::path folder;
  platform::SteadyClock clock;
  TRandom random{5};
  TMap map{true};
  TInterface ui;
  std::unique_ptr<DXGraphics> graphics;

  Scene() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brassmoor_drawframe_XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place, which is why the pattern's own buffer
    // is passed and then taken as the folder.
    folder = mkdtemp(pattern.data());
    // The null device only checks that each file exists.
    std::ofstream(folder / "tile.png") << "x";
    std::ofstream table(folder / "TexTable.dat", std::ios::binary);
    for (int i = 0; i < kTextures; ++i) table << "tile.png\r\n";
    table.close();

    map.SetSize(kMapSide, kMapSide);
    for (int y = 0; y < kMapSide; ++y) {
      for (int x = 0; x < kMapSide; ++x) {
        // Ground textures run from 108 to 118; for example cell (1, 2) gets 108 + (7 + 6) % 11 =
        // 110.
        map.Tiles.At(x, y)->Texture = static_cast<uint16_t>(108 + (x * 7 + y * 3) % 11);
        // Roofs cover whole 8 x 8 blocks whose block coordinates sum to a multiple of 5, such as
        // blocks (0, 0), (2, 3) and (5, 0).
        if ((x / 8 + y / 8) % 5 == 0) {
          map.Roofs.At(x, y)->RoofPresent = 1;
          map.Roofs.At(x, y)->RoofTexture = 130;
        }
        auto item = std::make_unique<TItem>();
        item->CellX = static_cast<uint16_t>(x);
        item->CellY = static_cast<uint16_t>(y);
        item->Layer = static_cast<uint8_t>((x + y) % 5);
        item->Angle = static_cast<float>((x * 13 + y * 7) % 360);
        item->Width = item->Height = 24;
        item->Texture = item->BaseTexture = static_cast<uint16_t>(83 + (x + y) % 3);
        // Runs only after every field above is set, including the cell, layer, angle, size and
        // textures.
        item->UpdateRenderItem();
        // Insert takes a reference to a TObjekt owner, so the TItem owner is moved into one first;
        // after the call the item belongs to the map.
        std::unique_ptr<TObjekt> owned = std::move(item);
        map.Insert(owned);
      }
    }
    map.MapReady = true;
    map.ScrollX = kMapSide * 16;
    map.ScrollY = kMapSide * 16;

    graphics = std::make_unique<DXGraphics>(
        [] {
          return std::make_unique<platform::FactoryGraphicsSystem>(
              [] { return std::make_unique<platform::NullGraphicsDevice>(); });
        },
        1024, 768, &map, &ui, (folder / "TexTable.dat").string(), nullptr, true, false, clock,
        random);
    graphics->InitDevice();
    graphics->SplashCounter = 0;
  }
  ~Scene() {
    // The renderer is released before its texture folder is removed from disk.
    graphics.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Scene& TheScene() {
  // A function-local static is built on first use, so both benchmarks share one scene and the map
  // is filled only once.
  static Scene scene;
  return scene;
}

void DrawFrameAtZoom(benchmark::State& state, double zoom) {
  Scene& scene = TheScene();
  // Without this check the timed loop would still run on a renderer that never became ready;
  // skipping the benchmark with an error reports the failure instead.
  if (!scene.graphics->Ready) {
    state.SkipWithError("renderer not ready");
    return;
  }
  // The scene is shared, so each benchmark sets its own zoom before timing rather than relying on
  // the previous run's value.
  scene.graphics->Zoom = zoom;
  // The editor's view: the camera stays where it is put.
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.graphics->DrawFrame(nullptr, true, 0, 0.5, false));
  }
  // Read once after the loop, so the counter shows what the last frame drew at this zoom.
  state.counters["objects"] = scene.graphics->ObjectsOnScene();
}

void BM_DrawFrameZoom1(benchmark::State& state) {
  DrawFrameAtZoom(state, 1.0);
}
void BM_DrawFrameZoom01(benchmark::State& state) {
  DrawFrameAtZoom(state, 0.1);
}

BENCHMARK(BM_DrawFrameZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawFrameZoom01)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
