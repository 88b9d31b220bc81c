// Opens the real SDL window, draws a known scene through the OpenGL device on
// both context kinds, reads the back buffer and checks the pixels: vertex
// colours, a magenta-keyed texture (PNG, BMP and TGA), additive and
// colour-product blending, culling, text, batching and the frame limiter.
// Usage: gl_device_probe [screenshot.png]
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/GraphicsDevice.h"
#include "platform/sdl/GlGraphicsDevice.h"
#include "platform/sdl/GlGraphicsSystem.h"
#include "platform/sdl/SdlWindow.h"

namespace {

using platform::ScreenVertex;

int failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what.c_str());
  if (!ok) ++failures;
}

// Compares only the low three bytes, the red, green and blue of an ARGB value, each within the
// tolerance. Alpha is ignored.
bool Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

std::string Hex(uint32_t colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", colour);
  return text;
}

// A 4 x 2 texture: the left half opaque red, the right half opaque magenta
// (the colour key), the lower-right pixel half-transparent magenta.
std::vector<uint8_t> TexturePixels() {
  // Rows from the top, four RGBA bytes per pixel, 32 bytes in all.
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      if (x < 2) {
        rgba.insert(rgba.end(), {255, 0, 0, 255});
      } else if (y == 1 && x == 3) {
        rgba.insert(rgba.end(), {255, 0, 255, 128});
      } else {
        rgba.insert(rgba.end(), {255, 0, 255, 255});
      }
    }
  }
  return rgba;
}

bool SaveWithSdl(const std::string& path, bool png) {
  auto pixels = TexturePixels();
  // A pitch of 16 bytes is four pixels of four bytes each. The surface borrows the local pixel
  // vector, so it is freed before that vector goes out of scope.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 4, 2, 32, 16, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return false;
  const int rc = png ? IMG_SavePNG(surface, path.c_str()) : SDL_SaveBMP(surface, path.c_str());
  SDL_FreeSurface(surface);
  return rc == 0;
}

// Uncompressed 32-bit true-colour TGA, rows from the top.
bool SaveTga(const std::string& path) {
  const auto pixels = TexturePixels();
  std::ofstream out(path, std::ios::binary);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 32, 0x28};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  // Stores each pixel with red and blue swapped, in blue, green, red, alpha order.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const char bgra[4] = {static_cast<char>(pixels[i + 2]), static_cast<char>(pixels[i + 1]),
                          static_cast<char>(pixels[i]), static_cast<char>(pixels[i + 3])};
    out.write(bgra, 4);
  }
  return static_cast<bool>(out);
}

void Quad(platform::GraphicsDevice& device, float left, float top, float right, float bottom,
          uint32_t colour) {
  // Corners run top-left, top-right, bottom-left, bottom-right, the order a triangle strip needs
  // to cover the rectangle. Texture coordinates span the whole texture.
  const ScreenVertex v[4] = {{left, top, 0, 1, colour, 0, 0},
                             {right, top, 0, 1, colour, 1, 0},
                             {left, bottom, 0, 1, colour, 0, 1},
                             {right, bottom, 0, 1, colour, 1, 1}};
  device.Draw(platform::Primitive::TriangleStrip, v);
}

struct Frame {
  std::vector<uint32_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  // Pixels are stored row after row, so (x, y) is at y * width + x.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Draws the scene and returns the back buffer before it is presented.
Frame DrawScene(platform::GlGraphicsDevice& device, const std::vector<std::string>& textures) {
  // The clear colour is ARGB, and CheckScene expects it wherever nothing was drawn.
  device.Clear(0xFF000040);
  device.BeginScene();

  // Vertex colours, untextured, blending off.
  device.SetBlending(false);
  device.SetTexture(nullptr);
  const ScreenVertex gradient[4] = {{100, 100, 0, 1, 0xFFFF0000, 0, 0},
                                    {300, 100, 0, 1, 0xFF00FF00, 1, 0},
                                    {100, 300, 0, 1, 0xFF0000FF, 0, 1},
                                    {300, 300, 0, 1, 0xFFFFFFFF, 1, 1}};
  device.Draw(platform::Primitive::TriangleStrip, gradient);

  // Keyed textures over green, each from its own file format.
  std::vector<std::unique_ptr<platform::Texture>> loaded;
  // Each texture gets a green quad first and then the keyed texture blended over it by its alpha.
  // Keyed texels therefore show green, and opaque red texels cover it.
  for (size_t i = 0; i < textures.size(); ++i) {
    const float left = 400 + static_cast<float>(i) * 120;
    device.SetBlending(false);
    device.SetTexture(nullptr);
    Quad(device, left, 100, left + 80, 140, 0xFF00FF00);
    std::string error;
    loaded.push_back(device.CreateTextureFromFile(textures[i], 0xFFFF00FF, error));
    Check(loaded.back() != nullptr, "load " + textures[i] + (error.empty() ? "" : ": " + error));
    if (!loaded.back()) continue;
    Check(loaded.back()->Width() == 4 && loaded.back()->Height() == 2, "texture size 4 x 2");
    device.SetBlending(true);
    device.SetBlendFactors(platform::kBlendSrcAlpha, platform::kBlendInvSrcAlpha);
    device.SetTexture(loaded.back().get());
    Quad(device, left, 100, left + 80, 140, 0xFFFFFFFF);
  }

  // Additive: (128, 64, 0) + (0, 0, 128).
  device.SetBlending(false);
  device.SetTexture(nullptr);
  // 0x804000 + 0x000080 with both factors one gives 0x804080, the value CheckScene expects.
  Quad(device, 100, 400, 200, 500, 0xFF804000);
  device.SetBlending(true);
  device.SetBlendFactors(platform::kBlendOne, platform::kBlendOne);
  Quad(device, 100, 400, 200, 500, 0xFF000080);

  // Destination colour / source colour: twice the product of the two.
  device.SetBlending(false);
  Quad(device, 250, 400, 350, 500, 0xFF804020);
  device.SetBlending(true);
  // The result is dest * src + src * dest. For red, 2 * 128 * 255 / 255 = 256, which is clamped to
  // FF. For green, 2 * 64 * 128 / 255 gives 0x40, and for blue, 2 * 32 * 64 / 255 gives 0x10.
  device.SetBlendFactors(platform::kBlendDestColor, platform::kBlendSrcColor);
  Quad(device, 250, 400, 350, 500, 0xFFFF8040);

  // A triangle wound counter-clockwise on the screen is culled.
  device.SetBlending(false);
  const ScreenVertex backwards[3] = {{400, 400, 0, 1, 0xFFFFFFFF, 0, 0},
                                     {400, 500, 0, 1, 0xFFFFFFFF, 0, 0},
                                     {500, 400, 0, 1, 0xFFFFFFFF, 0, 0}};
  device.Draw(platform::Primitive::TriangleFan, backwards);

  // Text in white, and with half alpha, though blending is off.
  device.DrawText("HI", 600, 400, 0xFFFFFFFF);
  device.DrawText("HI", 600, 430, 0x80FFFFFF);

  // Sixty quads of one state: one draw call. The scene is ended first so
  // that nothing earlier is still waiting to be drawn.
  device.EndScene();
  device.BeginScene();
  device.SetBlending(true);
  device.SetBlendFactors(platform::kBlendSrcAlpha, platform::kBlendInvSrcAlpha);
  device.SetTexture(nullptr);
  const auto before = device.Stats();
  for (int i = 0; i < 60; ++i) {
    const float x = 100 + static_cast<float>(i) * 10;
    Quad(device, x, 600, x + 8, 608, 0xFFFFFF00);
  }
  device.EndScene();
  const auto after = device.Stats();
  Check(after.Primitives - before.Primitives == 60, "sixty primitives counted");
  Check(after.DrawCalls - before.DrawCalls == 1,
        "sixty like quads in one draw call (" + std::to_string(after.DrawCalls - before.DrawCalls) +
            ")");

  Frame frame;
  frame.pixels = device.ReadBackBuffer(frame.width, frame.height);
  // The textures are released only after the back buffer has been read, so they exist for every
  // draw that uses them.
  loaded.clear();
  return frame;
}

void CheckScene(const Frame& f, size_t textureCount) {
  Check(f.width == 1024 && f.height == 768, "back buffer 1024 x 768 (" + std::to_string(f.width) +
                                                " x " + std::to_string(f.height) + ")");
  // The pixel checks assume the 1024 x 768 layout DrawScene uses, so a buffer of any other size
  // skips them.
  if (f.width != 1024 || f.height != 768) return;
  auto expect = [&](int x, int y, uint32_t colour, int tolerance, const std::string& what) {
    const uint32_t got = f.At(x, y);
    Check(Near(got, colour, tolerance), what + " at (" + std::to_string(x) + ", " +
                                            std::to_string(y) + ") = " + Hex(got) + ", expected " +
                                            Hex(colour));
  };
  expect(10, 10, 0xFF000040, 1, "clear colour");
  // A tolerance of 6 allows for the gradient's interpolation one pixel in from each corner.
  expect(101, 101, 0xFFFF0000, 6, "red corner");
  expect(298, 101, 0xFF00FF00, 6, "green corner");
  expect(101, 298, 0xFF0000FF, 6, "blue corner");
  expect(298, 298, 0xFFFFFFFF, 6, "white corner");
  expect(300, 200, 0xFF000040, 1, "nothing right of the quad");
  for (size_t i = 0; i < textureCount; ++i) {
    const int left = 400 + static_cast<int>(i) * 120;
    expect(left + 10, 105, 0xFFFF0000, 1, "texel red");
    expect(left + 70, 105, 0xFF00FF00, 1, "magenta keyed out");
    // Half-transparent magenta is not the key: alpha = 0.5 + 0.25.
    expect(left + 70, 135, 0xFFBF40BF, 2, "half-transparent magenta kept");
  }
  expect(150, 450, 0xFF804080, 1, "additive blend");
  expect(300, 450, 0xFFFF4010, 2, "colour-product blend");
  // (420, 420) lies inside the triangle, since 20 + 20 is within the 100-pixel legs.
  expect(420, 420, 0xFF000040, 1, "counter-clockwise triangle culled");
  // "H": its left stem is the cell's second column, from the top.
  expect(601, 402, 0xFFFFFFFF, 1, "text pixel");
  expect(603, 402, 0xFF000040, 1, "text background");
  // Half-alpha white over the clear colour gives about 0.5 * 255 + 0.5 * 0 = 0x80 for red and
  // green, and 0.5 * 255 + 0.5 * 0x40 = 0xA0 for blue. So text blends by its alpha even though
  // blending was left off.
  expect(601, 432, 0xFF8080A0, 2, "half-transparent text");
  expect(105, 604, 0xFFFFFF00, 1, "batched quad");
}

void SaveScreenshot(const Frame& f, const std::string& path) {
  // The frame is ARGB words, so the surface is declared ARGB8888 with four bytes per pixel in each
  // row.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(f.pixels.data()), f.width, f.height,
                                         32, f.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  Check(IMG_SavePNG(surface, path.c_str()) == 0, "screenshot saved to " + path);
  SDL_FreeSurface(surface);
}

std::unique_ptr<platform::GlGraphicsDevice> MakeDevice(platform::GraphicsSystem& system,
                                                       platform::VertexProcessing processing,
                                                       bool vsync) {
  platform::PresentParameters parameters;
  parameters.Windowed = true;
  parameters.VSync = vsync;
  int32_t code = 0;
  auto device = system.CreateDevice(parameters, processing, code);
  if (!device) {
    Check(false, "device created (code " + std::to_string(code) + ")");
    return nullptr;
  }
  // Downcasts the device so the probe can reach GL-only calls such as Modern, Stats,
  // ReadBackBuffer and PacedByLimiter.
  return std::unique_ptr<platform::GlGraphicsDevice>(
      static_cast<platform::GlGraphicsDevice*>(device.release()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string screenshot = argc > 1 ? argv[1] : "";
  platform::WindowOptions options;
  options.windowed = true;
  options.caption = "gl_device_probe";
  std::string error;
  auto window = platform::SdlWindow::Create(options, error);
  if (!window) {
    std::printf("FAIL: no window: %s\n", error.c_str());
    return 1;
  }
  std::printf("video driver: %s\n", SDL_GetCurrentVideoDriver());

  const auto folder = std::filesystem::temp_directory_path() /
                      ("gl_probe_" + std::to_string(static_cast<long>(::getpid())));
  std::filesystem::create_directories(folder);
  std::vector<std::string> textures = {(folder / "key.png").string(), (folder / "key.bmp").string(),
                                       (folder / "key.tga").string()};
  Check(SaveWithSdl(textures[0], true) && SaveWithSdl(textures[1], false) && SaveTga(textures[2]),
        "texture files written");

  auto system = platform::GlGraphicsSystem::Create(*window);
  Check(system != nullptr, "graphics system");
  if (!system) return 1;
  platform::DisplayMode mode;
  Check(system->GetDisplayMode(mode) == platform::kResultOk && mode.Width > 0,
        "display mode " + std::to_string(mode.Width) + " x " + std::to_string(mode.Height) +
            " at " + std::to_string(mode.RefreshRate) + " Hz");

  // Hardware processing is expected to give the 3.3 core context and software the 2.1
  // compatibility one, as Check(Modern) verifies. The same scene and checks run on both.
  for (const auto processing :
       {platform::VertexProcessing::Hardware, platform::VertexProcessing::Software}) {
    const bool modern = processing == platform::VertexProcessing::Hardware;
    std::printf("-- %s context\n", modern ? "3.3 core" : "2.1 compatibility");
    auto device = MakeDevice(*system, processing, false);
    if (!device) continue;
    Check(device->Modern() == modern, "context kind");
    const Frame frame = DrawScene(*device, textures);
    CheckScene(frame, textures.size());
    // Only the 3.3 core frame is saved as the screenshot, when a path was given.
    if (modern && !screenshot.empty()) SaveScreenshot(frame, screenshot);
    device->Present();
    Check(device->TestCooperativeLevel() == platform::kResultOk, "cooperative level ok");
  }

  // With vsync on, thirty presents take at least 29 refresh periods, whether
  // the driver or our limiter waits.
  {
    auto device = MakeDevice(*system, platform::VertexProcessing::Hardware, true);
    if (device) {
      // Thirty presents span 29 intervals. At 60 Hz the bound 29 / 60 * 0.95 is about 0.46 s, and
      // 60 Hz is also assumed when the mode reports no rate.
      const double refresh = mode.RefreshRate > 0 ? mode.RefreshRate : 60.0;
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 30; ++i) {
        device->Clear(0xFF000000);
        device->BeginScene();
        device->EndScene();
        device->Present();
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("vsync: %s, 30 presents in %.3f s\n",
                  device->PacedByLimiter() ? "our limiter" : "driver", seconds);
      Check(seconds >= 29.0 / refresh * 0.95, "vsync paces presents");
    }
  }

  // JPEG is lossy, so no pixel keeps the exact key: it only has to load.
  {
    auto device = MakeDevice(*system, platform::VertexProcessing::Hardware, false);
    const std::string jpeg = (folder / "photo.jpg").string();
    auto pixels = TexturePixels();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), 4, 2, 32, 16, SDL_PIXELFORMAT_RGBA32);
    const bool saved = surface != nullptr && IMG_SaveJPG(surface, jpeg.c_str(), 90) == 0;
    if (surface != nullptr) SDL_FreeSurface(surface);
    Check(saved, "JPEG written");
    std::string loadError;
    // If the device could not be made, the texture stays null and the check below fails instead of
    // crashing.
    auto texture = device ? device->CreateTextureFromFile(jpeg, 0xFFFF00FF, loadError) : nullptr;
    Check(texture != nullptr && texture->Width() == 4 && texture->Height() == 2,
          "JPEG loads as a 4 x 2 texture" + (loadError.empty() ? "" : ": " + loadError));
    std::string missingError;
    Check(device &&
              !device->CreateTextureFromFile((folder / "none.png").string(), 0xFFFF00FF,
                                             missingError) &&
              !missingError.empty(),
          "a missing file fails with a reason");
  }

  // The temporary files are removed, and the graphics system is released before the window it was
  // created from.
  std::filesystem::remove_all(folder);
  system.reset();
  window.reset();

  // Full screen: the 4:3 back buffer fills the desktop's height or width,
  // centred, and is scaled to it.
  {
    std::printf("-- full screen\n");
    platform::WindowOptions full;
    full.windowed = false;
    full.caption = "gl_device_probe";
    auto screen = platform::SdlWindow::Create(full, error);
    Check(screen != nullptr, "full-screen window");
    if (!screen) return 1;
    auto fullSystem = platform::GlGraphicsSystem::Create(*screen);
    platform::PresentParameters parameters;
    parameters.Windowed = false;
    int32_t code = 0;
    auto made = fullSystem->CreateDevice(parameters, platform::VertexProcessing::Hardware, code);
    auto* device = dynamic_cast<platform::GlGraphicsDevice*>(made.get());
    Check(device != nullptr, "full-screen device");
    if (device != nullptr) {
      int desktopWidth = 0;
      int desktopHeight = 0;
      SDL_GL_GetDrawableSize(screen->NativeWindow(), &desktopWidth, &desktopHeight);
      device->Clear(0xFF000000);
      device->BeginScene();
      device->SetBlending(false);
      device->SetTexture(nullptr);
      Quad(*device, 0, 0, 512, 384, 0xFFFF0000);  // the back buffer's top-left quarter
      device->EndScene();
      Frame f;
      f.pixels = device->ReadBackBuffer(f.width, f.height);
      // A desktop wider than 4:3 fits the picture to its height. For example, 1920 x 1080 gives
      // 5760 > 4320, so the picture is 1440 x 1080, and a narrower one fits its width.
      const bool wide = desktopWidth * 3 > desktopHeight * 4;
      const int expectedWidth = wide ? desktopHeight * 4 / 3 : desktopWidth;
      const int expectedHeight = wide ? desktopHeight : desktopWidth * 3 / 4;
      Check(f.width == expectedWidth && f.height == expectedHeight,
            "desktop " + std::to_string(desktopWidth) + " x " + std::to_string(desktopHeight) +
                " shows the picture at " + std::to_string(f.width) + " x " +
                std::to_string(f.height));
      // The red quad covers the back buffer's top-left quarter. After scaling, a pixel just above
      // and left of the centre must be red and one just below and right must be black.
      if (f.width > 4 && f.height > 4) {
        Check(Near(f.At(f.width / 2 - 2, f.height / 2 - 2), 0xFFFF0000, 1),
              "the quarter quad reaches the scaled centre");
        Check(Near(f.At(f.width / 2 + 2, f.height / 2 + 2), 0xFF000000, 1), "and stops there");
      }
      device->Present();
    }
  }
  std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
  // The exit code is 0 only when no check failed.
  return failures == 0 ? 0 : 1;
}
