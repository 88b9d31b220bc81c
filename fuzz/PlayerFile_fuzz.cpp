// libFuzzer target: arbitrary bytes as a player file. Loading must refuse the
// file with a content error or place exactly one player inside the map, and
// saving that player must give back the record it read (its cell brought
// inside the map).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "content/ContentErrors.h"
#include "content/PlayerCredentialU.h"
#include "content/PlayerFilesU.h"
#include "world/ObjectU.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("brassmoor_fuzz_player_" + std::to_string(random()));
    fs::create_directories(path_);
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

TMap& World() {
  static TMap map(false);
  static const bool sized = map.SetSize(64, 64);
  static_cast<void>(sized);
  return map;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path in = Scratch() / "In.plr";
  const fs::path out = Scratch() / "Out.plr";
  {
    std::ofstream file(in, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TMap& map = World();
  TPlayer* player = nullptr;
  try {
    LoadPlayerFile(in, map, player);
  } catch (const EContentFileError&) {
    if (player != nullptr || map.ObjectCount() != 0) Fail("a refused file changed the map");
    return 0;
  }
  if (player == nullptr || map.ObjectCount() != 1) Fail("an accepted file placed no player");
  if (!map.CellInside(player->CellX, player->CellY)) Fail("the player stands outside the map");

  // Loading into the same player again takes the same object.
  TPlayer* again = player;
  LoadPlayerFile(in, map, again);
  if (again != player || map.ObjectCount() != 1) Fail("the reload did not reuse the player");

  SavePlayerFile(out, player);
  std::ifstream saved(out, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
  if (bytes.size() != static_cast<size_t>(TPlayer::kRecordSize))
    Fail("a saved player is not 123 bytes");
  // Every byte but the cell and the Booleans (read as true for 255 only) comes back.
  for (size_t at = 0; at < bytes.size(); ++at) {
    if ((at >= 41 && at < 45) || at == 60 || at == 61 || at == 68) continue;
    if (static_cast<uint8_t>(bytes[at]) != data[at]) Fail("a saved byte differs from the file");
  }
  // Plain credentials are checked cheaply; hashed ones would cost a hash per input.
  TPasswordField field{};
  std::memcpy(field.data(), data + 70, field.size());
  if (CredentialForm(field) == TCredentialForm::Plain) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    if (!VerifyPlayerPassword(field, std::string(field.begin(), end))) {
      Fail("a plain credential does not open with its own text");
    }
  }
  map.DestroyObject(*player);
  return 0;
}
