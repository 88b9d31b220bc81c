// TTextureManager: texture ids are the line numbers of the texture table;
// each texture is loaded from its image file on first use and kept in a
// least-recently-used order, the oldest released once the capacity is passed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GraphicsDevice.h"

// Pixels of this colour become transparent when a texture is loaded.
inline constexpr uint32_t kTextureColourKey = 0xFFFF00FF;

class TTextureManager {
 public:
  // Reads the whole table. Throws std::system_error naming the path when the
  // table cannot be opened or read.
  TTextureManager(platform::GraphicsDevice& device, uint32_t capacity,
                  const std::string& tablePath);
  ~TTextureManager();
  TTextureManager(const TTextureManager&) = delete;
  TTextureManager& operator=(const TTextureManager&) = delete;

  // The texture of an id, loaded on first request and marked most recently
  // used; nullptr for an id outside the table or a file that did not load
  // (such a file is not tried again).
  const platform::Texture* GetTexture(int64_t id);

  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  uint32_t LoadedCount() const { return loadedCount_; }
  uint32_t TextureCapacity() const { return capacity_; }
  // The file an id stands for; empty for an id outside the table.
  std::string FilePath(int64_t id) const;
  bool IsLoaded(int64_t id) const;
  // Loaded ids from the most to the least recently used.
  std::vector<int32_t> UseOrder() const;

 private:
  static constexpr int32_t kNone = -1;

  // One table line (TTextCont) with its place in the use order.
  struct Entry {
    std::string FilePath;
    std::unique_ptr<platform::Texture> Texture;
    bool Loaded = false;
    int32_t Newer = kNone;  // towards the most recent
    int32_t Older = kNone;  // towards the least recent
  };

  void Unlink(int32_t id);
  void PushMostRecent(int32_t id);

  platform::GraphicsDevice& device_;
  int32_t mostRecent_ = kNone;
  int32_t leastRecent_ = kNone;
  std::vector<Entry> entries_;
  uint32_t loadedCount_ = 0;
  uint32_t capacity_;
};

// The lines of a text file split at CR LF, LF or CR; a final line break
// does not start another line. Throws std::system_error when the file
// cannot be read.
std::vector<std::string> ReadTextureTableLines(const std::string& path);
