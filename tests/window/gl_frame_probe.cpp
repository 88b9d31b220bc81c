// Draws whole frames of the renderer through the OpenGL device in a real
// window: a generated town at dusk with a player, lights, a roofed building
// and the interface, first under the intro and then without it. Checks a few
// pixels, reports how many primitives went into each OpenGL draw call, and
// with a folder argument saves the frames as PNG screenshots there.
// Usage: gl_frame_probe [screenshot-folder]
//        gl_frame_probe --shipped <content-folder> [screenshot-folder]
// The second form draws the shipped map "Save2" with the shipped textures
// instead and reports its draw calls.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "content/MapFilesU.h"
#include "content/ProgressScreenU.h"
#include "platform/Clock.h"
#include "platform/sdl/GlGraphicsDevice.h"
#include "platform/sdl/GlGraphicsSystem.h"
#include "platform/sdl/SdlWindow.h"
#include "render/RenderU.h"
#include "world/InterfaceU.h"
#include "world/ObjectU.h"
#include "world/WorldU.h"

namespace {

// Counts failed checks; both drawing paths turn a non-zero count into exit code 1 and print the
// total.
int failures = 0;

// A failed check is only counted, not fatal, so every later check still runs and reports.
void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// Ids the scene uses beyond the fixed ones.
constexpr uint16_t kGrass = 108;
// The scene's ids all lie below kTextureCount, so WriteTextures writes a picture for each of them.
constexpr uint16_t kRoad = 120;
constexpr uint16_t kFloor = 121;
constexpr uint16_t kRoof = 130;
// WriteTextures makes ids 0 to 139, which covers both the fixed ids that MakePicture sizes
// specially and the scene ids up to kRoof = 130.
constexpr int kTextureCount = 140;

// Byte order r, g, b, a matches SDL_PIXELFORMAT_RGBA32, so a surface of that format can be filled
// one struct per pixel.
struct Rgba {
  uint8_t r, g, b, a;
};

// A picture for every id: fixed ids get something recognisable, the others
// a bordered square in a colour of their own.
SDL_Surface* MakePicture(int id) {
  // Most pictures are 32 x 32; ids 5 to 8, 22, 85 and 86 get the sizes below.
  int w = 32;
  int h = 32;
  if (id == 5 || id == 7) {
    w = 512;
    h = 128;
  } else if (id == 6 || id == 8) {
    w = 512;
    h = 32;
  } else if (id == 85) {
    w = 512;
    h = 256;
  } else if (id == 86) {
    w = 128;
    h = 64;
  } else if (id == 22) {
    w = 256;
    h = 160;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  auto* px = static_cast<Rgba*>(s->pixels);
  const Rgba magenta{255, 0, 255, 255};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Every id starts from its own colour, with each product truncated to a byte: id 3 gives
      // (159, 35, 197). The later ifs run in order, and each special id overwrites this colour and
      // the border.
      Rgba c{static_cast<uint8_t>(id * 53), static_cast<uint8_t>(id * 97),
             static_cast<uint8_t>(id * 151), 255};
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      if (border) c = {20, 20, 20, 255};
      if (id == 2) c = {255, 255, 255, 255};
      if (id == kGrass) {
        // n stays in 0..8, giving red 60..92 and green 140..204. At x = 1, y = 1: n = (7 + 13 + 1)
        // % 9 = 3, so the colour is (72, 164, 50).
        const int n = (x * 7 + y * 13 + (x * y) % 5) % 9;
        c = {static_cast<uint8_t>(60 + n * 4), static_cast<uint8_t>(140 + n * 8), 50, 255};
      }
      if (id == kRoad) {
        // Rows 15 and 16 are the middle of the 32-pixel tile, and x / 6 alternates, so yellow
        // dashes 6 pixels long sit over grey.
        c = (y == 15 || y == 16) && (x / 6) % 2 == 0 ? Rgba{230, 220, 90, 255}
                                                     : Rgba{110, 110, 115, 255};
      }
      // An 8 x 8 checkerboard of two browns.
      if (id == kFloor)
        c = ((x / 8 + y / 8) % 2) ? Rgba{170, 130, 90, 255} : Rgba{150, 110, 70, 255};
      // Two dark rows in every eight give the roof its stripes.
      if (id == kRoof) c = (y % 8 < 2) ? Rgba{120, 30, 20, 255} : Rgba{180, 60, 40, 255};
      if (id == 5 || id == 7 || id == 6 || id == 8) {
        // Letter-like blocks on a dark band.
        const bool ink = ((x / 16) % 3 != 2) && ((y / 8) % 4 == 1 || (y / 8) % 4 == 2);
        c = ink ? Rgba{240, 200, 80, 255} : Rgba{30, 30, 60, 255};
      }
      if (id == 22) {
        // A bright vertical band centred on x = 128 fades by 3 per pixel, from 255 at d = 0 to 138
        // at d = 39; further out it stays at 128.
        const int d = std::abs(x - 128);
        const auto v = static_cast<uint8_t>(d < 40 ? 255 - d * 3 : 128);
        c = {v, v, v, 255};
      }
      if (id == 25 || (id >= 70 && id <= 78)) {
        // A round shape on the colour key.
        const double dx = x - w / 2.0 + 0.5;
        const double dy = y - h / 2.0 + 0.5;
        const bool inside = dx * dx + dy * dy < (w / 2.0 - 2) * (w / 2.0 - 2);
        if (!inside) {
          c = magenta;
        } else if (id == 25) {
          c = {255, 255, 255, 255};
        } else {
          c = dy < -6 ? Rgba{240, 200, 170, 255} : Rgba{40, 60, 160, 255};
        }
      }
      px[y * w + x] = c;
    }
  }
  return s;
}

void WriteTextures(const std::filesystem::path& folder) {
  // Line n of TexTable.dat names texn.png, with CRLF endings. The renderer is later pointed at
  // this table.
  std::filesystem::create_directories(folder / "GFX");
  std::ofstream table(folder / "GFX" / "TexTable.dat", std::ios::binary);
  for (int id = 0; id < kTextureCount; ++id) {
    const std::string name = "tex" + std::to_string(id) + ".png";
    SDL_Surface* picture = MakePicture(id);
    IMG_SavePNG(picture, (folder / "GFX" / name).c_str());
    SDL_FreeSurface(picture);
    table << name << "\r\n";
  }
}

// The raw pointer is taken before ownership moves into the map. It is returned only when Insert
// reports success, otherwise nullptr.
template <typename T>
T* Put(TMap& map, std::unique_ptr<T> object, int x, int y) {
  object->CellX = static_cast<uint16_t>(x);
  object->CellY = static_cast<uint16_t>(y);
  T* raw = object.get();
  std::unique_ptr<TObjekt> owned = std::move(object);
  return map.Insert(owned) ? raw : nullptr;
}

void BuildTown(TMap& map) {
  // Roads run along row 20 and column 30 and cross at (30, 20). Cells x 10..18, y 8..14 form a 9 x
  // 7 floored building under a roof.
  map.SetSize(64, 48);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      TMapTile& tile = *map.Tiles.At(x, y);
      tile.Texture = (y == 20 || x == 30) ? kRoad : kGrass;
      if (x >= 10 && x <= 18 && y >= 8 && y <= 14) {
        tile.Texture = kFloor;
        map.Roofs.At(x, y)->RoofPresent = 1;
        map.Roofs.At(x, y)->RoofTexture = kRoof;
      }
    }
  }
  // Set only after every tile is filled.
  map.MapReady = true;
}

void SavePng(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, const std::string& path) {
  // The surface wraps the vector's memory without copying, so it is freed here while the vector
  // still lives. The pitch is w x 4 bytes, and ARGB8888 matches the 0xAARRGGBB words the checks
  // read.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), w, h,
                                                      32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  Check(s != nullptr && IMG_SavePNG(s, path.c_str()) == 0, "saved " + path);
  if (s != nullptr) SDL_FreeSurface(s);
}

// Pixels are row-major, so At(x, y) reads pixels[y x w + x] with no bounds check; callers keep x <
// w and y < h.
struct Captured {
  std::vector<uint32_t> pixels;
  int32_t w = 0;
  int32_t h = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

// The device's counters are cumulative, so one frame's cost is the difference between the readings
// before and after it. CaptureNextPresent must be armed before DrawFrame so that this frame's
// present is the one kept.
Captured DrawAndCapture(DXGraphics& g, platform::GlGraphicsDevice& device, const TObjekt* player,
                        bool editMode, platform::DrawStats& used) {
  const platform::DrawStats before = device.Stats();
  device.CaptureNextPresent();
  g.DrawFrame(player, editMode, 5'000'000, 0.25, false);
  const platform::DrawStats after = device.Stats();
  used.Primitives = after.Primitives - before.Primitives;
  used.DrawCalls = after.DrawCalls - before.DrawCalls;
  Captured c;
  // CapturedFrame sets w and h along with returning the pixels.
  c.pixels = device.CapturedFrame(c.w, c.h);
  return c;
}

// Two views of the shipped map at zoom 1: at the respawn point and at the
// map's centre.
int DrawShippedMap(platform::SdlWindow& window, const std::filesystem::path& content,
                   const std::string& shots) {
  platform::SteadyClock clock;
  TRandom random(3);
  TMap map(true);
  TInterface ui;
  TNullProgressScreen screen;
  TMapFiles files(map, screen, clock);
  files.LoadMap(content, "Save2", true, true);
  Check(map.MapReady, "Save2 loaded: " + std::to_string(map.Width()) + " x " +
                          std::to_string(map.Height()) + " cells, " +
                          std::to_string(map.ObjectCount()) + " objects");
  // Nothing further can be drawn without a loaded map.
  if (!map.MapReady) return 1;
  TPlayer* player = Put(map, std::make_unique<TPlayer>(), TMap::kRespawnCellX, TMap::kRespawnCellY);
  player->SetName("Freshmeat");
  AttachPlayerHud(ui, *player);
  DXGraphics g(platform::GlGraphicsSystemFactory(window), 1024, 768, &map, &ui,
               (content / "GFX" / "TexTable.dat").string(), nullptr, true, false, clock, random);
  g.InitDevice();
  auto* device = dynamic_cast<platform::GlGraphicsDevice*>(g.Device());
  Check(device != nullptr, "renderer ready on OpenGL");
  if (device == nullptr) return 1;
  // A zero splash counter draws the world without the intro.
  g.SplashCounter = 0;
  g.ChatManager().LogEnabled = false;
  struct View {
    const char* name;
    int cellX, cellY;
  };
  for (const View& view : {View{"respawn", TMap::kRespawnCellX, TMap::kRespawnCellY},
                           View{"centre", map.Width() / 2, map.Height() / 2}}) {
    // The player changes cell by going out through Remove and back in through Insert, with its
    // cell set while the map does not hold it.
    std::unique_ptr<TObjekt> owned = map.Remove(*player);
    owned->CellX = static_cast<uint16_t>(view.cellX);
    owned->CellY = static_cast<uint16_t>(view.cellY);
    map.Insert(owned);
    g.SetCameraToObject(*player);
    g.DrawFrame(player, false, 0, 0, false);  // the textures load in this one
    platform::DrawStats used;
    const Captured frame = DrawAndCapture(g, *device, player, false, used);
    // The per-call average is guarded so that zero draw calls prints 0.0 instead of dividing by
    // zero.
    std::printf(
        "Save2 at the %s, zoom 1: %lld primitives in %lld OpenGL draw calls (%.1f per call)\n",
        view.name, static_cast<long long>(used.Primitives), static_cast<long long>(used.DrawCalls),
        used.DrawCalls > 0 ? static_cast<double>(used.Primitives) / used.DrawCalls : 0.0);
    // A width of zero means no frame was captured, so nothing is saved.
    if (!shots.empty() && frame.w > 0) {
      SavePng(frame.pixels, frame.w, frame.h, shots + "/gl_save2_" + view.name + ".png");
    }
  }
  std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // "--shipped" counts only with a content folder after it. With "--shipped data out" the
  // screenshots go to "out"; with "out" alone they go to "out" too.
  const bool shipped = argc > 2 && std::string(argv[1]) == "--shipped";
  const std::string shots = shipped ? (argc > 3 ? argv[3] : "") : (argc > 1 ? argv[1] : "");
  platform::WindowOptions options;
  options.windowed = true;
  options.caption = "gl_frame_probe";
  std::string error;
  auto window = platform::SdlWindow::Create(options, error);
  if (!window) {
    std::printf("FAIL: no window: %s\n", error.c_str());
    return 1;
  }
  if (shipped) return DrawShippedMap(*window, argv[2], shots);
  // The process id keeps concurrent runs from sharing one texture folder, which is removed before
  // a normal exit.
  const auto folder = std::filesystem::temp_directory_path() /
                      ("gl_frame_probe_" + std::to_string(static_cast<long>(::getpid())));
  WriteTextures(folder);

  platform::SteadyClock clock;
  TRandom random(11);
  TMap map(true);
  BuildTown(map);
  TInterface ui;
  // Cell (24, 21) lies just below the road on row 20.
  TPlayer* player = Put(map, std::make_unique<TPlayer>(), 24, 21);
  player->SetName("Anna");
  player->Angle = 30;
  player->Kills = 3;
  player->Deaths = 1;
  AttachPlayerHud(ui, *player);
  // Items cycle through textures 83, 84 and 85 at x 20..36, y 15..27. For example, i = 4 lands on
  // (23, 17).
  for (int i = 0; i < 12; ++i) {
    auto item = std::make_unique<TItem>();
    item->Texture = item->BaseTexture = static_cast<uint16_t>(83 + i % 3);
    item->Width = item->Height = 24;
    item->UpdateRenderItem();
    Put(map, std::move(item), 20 + (i * 5) % 17, 15 + (i * 7) % 13);
  }
  // The three bullets sit at (22, 18), (21, 16) and (20, 14).
  for (int i = 0; i < 3; ++i) {
    auto bullet = std::make_unique<TBullet>();
    bullet->Angle = 30;
    bullet->VelocityX = -8;
    bullet->VelocityY = -14;
    Put(map, std::move(bullet), 22 - i, 18 - 2 * i);
  }

  // 1024 x 768 is the frame size the intro capture is checked against.
  DXGraphics g(platform::GlGraphicsSystemFactory(*window), 1024, 768, &map, &ui,
               (folder / "GFX" / "TexTable.dat").string(), nullptr, true, false, clock, random);
  g.InitDevice();
  Check(g.Ready, "renderer ready on OpenGL");
  auto* device = dynamic_cast<platform::GlGraphicsDevice*>(g.Device());
  if (!g.Ready || device == nullptr) return 1;
  // 20 x 3600 = 72000 seconds.
  g.DayTime = 20 * 3600;  // dusk
  g.SetCameraToObject(*player);
  // The pointer pixel checked at (700, 520) comes from this position.
  g.SetMousePosition(700, 520);
  g.ChatManager().LogEnabled = false;
  g.ChatManager().AddMessage("SERVER", "Anna joined the game", 0xFFFF00, 0x00FF00, 4'000'000);
  g.ChatManager().AddMessage("Anna", "evening, everyone", 0xFF0000, 0x808080, 4'500'000);

  platform::DrawStats used;
  // The first frame of the intro, over the world.
  const Captured intro = DrawAndCapture(g, *device, player, false, used);
  Check(intro.w == 1024 && intro.h == 768, "frame captured");
  // Any smaller frame would make the At reads below go out of range.
  if (intro.w != 1024) return 1;
  // 0xFF000000 is opaque black in ARGB.
  Check(intro.At(5, 5) == 0xFF000000, "the intro's black frame covers the world");
  // Sixty frames are drawn and not captured before the intro is switched off.
  for (int i = 0; i < 60; ++i) g.DrawFrame(player, false, 5'000'000, 0, false);

  // The world at dusk without the intro.
  g.SplashCounter = 0;
  const Captured world = DrawAndCapture(g, *device, player, false, used);
  std::printf("world frame: %lld primitives in %lld OpenGL draw calls (%.1f per call)\n",
              static_cast<long long>(used.Primitives), static_cast<long long>(used.DrawCalls),
              used.DrawCalls > 0 ? static_cast<double>(used.Primitives) / used.DrawCalls : 0.0);
  // Batching means at least four primitives per draw call on average.
  Check(used.DrawCalls > 0 && used.Primitives >= 4 * used.DrawCalls, "like primitives are batched");
  const uint32_t pointer = world.At(700, 520);
  // In an ARGB word, red is bits 16..23 and green bits 8..15; red must be more than twice green.
  Check(((pointer >> 16) & 0xFF) > 2 * ((pointer >> 8) & 0xFF), "red pointer under the mouse");
  const uint32_t field = world.At(900, 700);
  Check(((field >> 8) & 0xFF) > ((field >> 16) & 0xFF), "grass is green");
  // Any non-zero RGB means the ground is not black at dusk.
  Check((field & 0x00FFFFFF) != 0, "the ground is lit");

  // The editor shows the statistics: the F of "FPS: " in opaque red.
  const Captured editor = DrawAndCapture(g, *device, player, true, used);
  // 0xFFFF0000 is opaque red in the top-left corner.
  Check(editor.At(1, 1) == 0xFFFF0000, "statistics text in the editor");

  if (!shots.empty()) {
    SavePng(intro.pixels, intro.w, intro.h, shots + "/gl_intro.png");
    SavePng(world.pixels, world.w, world.h, shots + "/gl_world.png");
    SavePng(editor.pixels, editor.w, editor.h, shots + "/gl_editor.png");
  }
  std::filesystem::remove_all(folder);
  std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
  return failures == 0 ? 0 : 1;
}
