// Loading and saving player files.
#include "content/PlayerFilesU.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "world/ObjectU.h"

namespace fs = std::filesystem;

namespace {

// The whole file goes through this buffer; only the first record counts.
constexpr size_t kPlayerBuffer = 2000;
constexpr int32_t kRecordLimit = 1999;

}  // namespace

void LoadPlayerFile(const fs::path& path, TMap& map, TPlayer*& player) {
  if (!FileExists(path)) return;
  std::array<uint8_t, kPlayerBuffer> buffer{};
  size_t length = 0;
  {
    TBinaryReader reader(path);
    // ReadSome fills at most the 2000-byte buffer, so bytes past it are never read. The reader is
    // closed before any checks run.
    length = reader.ReadSome(buffer);
  }
  // Every check that can fail runs before the map or the reference is touched.
  if (length < static_cast<size_t>(TPlayer::kRecordSize)) {
    throw EContentFileError("Player file '" + path.string() + "' holds " + std::to_string(length) +
                            " of the " + std::to_string(TPlayer::kRecordSize) +
                            " bytes of a player");
  }
  // The class code is the record's first two bytes, low byte first.
  const uint16_t classCode = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
  if (classCode != kPlayerCode) {
    throw EContentFileError("Player file '" + path.string() + "' holds class code " +
                            std::to_string(classCode) + ", not a player");
  }
  if (map.Width() < 1 || map.Height() < 1) {
    throw EContentFileError("No map to place the player of '" + path.string() + "' on");
  }

  std::unique_ptr<TObjekt> owned;
  if (player != nullptr) {
    // An existing player is taken out of its cell before being refilled. If the map does not own
    // it, the load fails with nothing changed.
    owned = map.Remove(*player);
    if (!owned) {
      throw EContentFileError("The player for '" + path.string() + "' is not on this map");
    }
  } else {
    owned = std::make_unique<TPlayer>();
  }
  auto& loaded = static_cast<TPlayer&>(*owned);
  int32_t position = 0;
  // Cannot fail: the length and the class code were checked above.
  loaded.ReadRecord(TReadBuffer(buffer.data(), length), position);
  // Width and Height are at least 1 here, so the clamp target is never negative. For example,
  // CellX 300 on a map 256 wide becomes 255.
  loaded.CellX = static_cast<uint16_t>(std::min<int32_t>(loaded.CellX, map.Width() - 1));
  loaded.CellY = static_cast<uint16_t>(std::min<int32_t>(loaded.CellY, map.Height() - 1));
  map.Insert(owned);
  // The reference is updated only after the loaded player is back on the map.
  player = &loaded;
}

void SavePlayerFile(const fs::path& path, const TPlayer* player) {
  if (player == nullptr) {
    // An empty file would be an account nobody can ever log in to again.
    throw EContentFileError("No player to save to '" + path.string() +
                            "'; the file keeps what it held");
  }
  WritePlayerFileBytes(path, PlayerFileBytes(*player));
}

std::vector<uint8_t> PlayerFileBytes(const TPlayer& player) {
  std::array<uint8_t, kPlayerBuffer> buffer{};
  int32_t length = 0;
  // WriteFileRecord sets length, and exactly that many bytes are returned. The writer's window is
  // one byte smaller than the buffer.
  player.WriteFileRecord(TWriteBuffer(buffer.data(), kRecordLimit), length);
  return {buffer.begin(), buffer.begin() + length};
}

void WritePlayerFileBytes(const fs::path& path, std::span<const uint8_t> bytes) {
  const fs::path replacement = ReplacementPath(path);
  TScratchGuard guard(replacement);
  TBinaryWriter writer(replacement);
  writer.Write(bytes);
  // The scratch file is closed before the rename, so the rename only ever moves a complete file
  // over the old one.
  writer.Close();
  CommitReplacement(replacement, path);
}
