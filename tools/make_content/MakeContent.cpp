// make_content: writes the content the game ships with into a data folder:
// the texture table and its pictures, the town map "Save2", and the player
// file "Default" (the template of new accounts). No account ships: each is
// made from the template, with its owner's password, on first use.
//
//   make_content <data folder>
//
// The output is the same on every run, so regenerated files differ only
// where the generator changed.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "content/MapFilesU.h"
#include "content/PlayerFilesU.h"
#include "make_content/ContentIds.h"
#include "make_content/Textures.h"
#include "make_content/TownMap.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;

int Run(const fs::path& data) {
  const int pictures = content::MakeTextures(data / "GFX");
  std::printf("GFX: %d pictures, %d texture ids\n", pictures, int(content::ids::kTableSize));

  fs::create_directories(data / "Maps");
  TMap town(false);
  content::BuildTown(town);
  TNullProgressScreen screen;
  platform::ManualClock clock;
  TMapFiles(town, screen, clock).SaveMap(data, "Save2");

  // Read back through the game's own loader, as the game will.
  TMap check(true);
  TMapFiles loader(check, screen, clock);
  loader.LoadMap(data, "Save2", true, true);
  if (!check.MapReady || check.Width() != content::kTownSize) {
    std::fprintf(stderr, "the saved town does not load\n");
    return 1;
  }
  std::printf("Maps/Save2: %d x %d cells, %u objects\n", check.Width(), check.Height(),
              loader.LastObjectLayer().Loaded);

  fs::create_directories(data / "Players");
  TPlayer template_;
  template_.SetName("Default");
  SavePlayerFile(data / "Players" / "Default.plr", &template_);
  std::printf("Players: Default.plr\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_content <data folder>\n");
    return 2;
  }
  try {
    return Run(argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_content: %s\n", error.what());
    return 1;
  }
}
