// Shared pieces of the renderer tests: a private temporary folder, a texture
// table of numbered files, and a renderer on a recording device over a small
// map.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "log/LogFiles.h"
#include "platform/Clock.h"
#include "platform/headless/RecordingGraphicsDevice.h"
#include "render/RenderU.h"
#include "world/InterfaceU.h"
#include "world/Random.h"
#include "world/WorldU.h"

// A folder of its own for each test, removed afterwards.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brassmoor_render_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path path_;
};

// Texture id n is the file "t<n>.png" beside the table.
inline std::string NumberedTable(int count) {
  std::string table;
  for (int i = 0; i < count; ++i) table += "t" + std::to_string(i) + ".png\r\n";
  return table;
}

// The file name a numbered texture was loaded from; "" for none.
inline std::string TextureName(const platform::RecordedState& state) {
  return std::filesystem::path(state.TexturePath).filename().string();
}

// A renderer on a recording device, windowed, over a 20 x 20 map that is
// ready to be drawn, with no intro left to play.
class RendererFixture {
 public:
  explicit RendererFixture(int mapSize = 20) : map_(false) {
    folder_.Write("GFX/TexTable.dat", NumberedTable(700));
    map_.SetSize(mapSize, mapSize);
    map_.MapReady = true;
    graphics_ = std::make_unique<DXGraphics>(
        [] {
          return std::make_unique<platform::FactoryGraphicsSystem>(
              [] { return std::make_unique<platform::RecordingGraphicsDevice>(); });
        },
        1024, 768, &map_, &ui_, folder_.File("GFX/TexTable.dat"), &logs_, true, true, clock_,
        random_);
    graphics_->InitDevice();
    graphics_->SplashCounter = 0;
  }

  DXGraphics& Graphics() { return *graphics_; }
  platform::RecordingGraphicsDevice& Device() {
    return dynamic_cast<platform::RecordingGraphicsDevice&>(*graphics_->Device());
  }
  TMap& Map() { return map_; }
  TInterface& Ui() { return ui_; }
  TTempFolder& Folder() { return folder_; }

  // One frame with the device's record cleared first.
  void Frame(const TObjekt* player = nullptr, bool editMode = false, int64_t elapsed = 0,
             double fraction = 0, bool dedicated = false) {
    Device().ForgetCalls();
    graphics_->DrawFrame(player, editMode, elapsed, fraction, dedicated);
  }

 private:
  TTempFolder folder_;
  TLogFiles logs_{folder_.Path()};
  platform::ManualClock clock_{1'000'000, 1'000'000'000};
  TRandom random_{7};
  TMap map_;
  TInterface ui_;
  std::unique_ptr<DXGraphics> graphics_;
};
