/*
 * Reads the texture table into one entry per line, each path resolved against the table's folder,
 * and loads a texture through the device only when GetTexture first asks for it. Loaded entries
 * form a doubly linked list by index (Newer/Older), with mostRecent_ and leastRecent_ as its ends.
 * A hit moves to the front. A new load that pushes loadedCount_ past capacity_ evicts the back
 * entry before the new one is pushed. Unlink expects its id to be in the list.
 */
#include "render/TextureManagerU.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

std::vector<std::string> ReadTextureTableLines(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    // errno may still be 0 after a failed open, so ENOENT stands in rather than an error code of
    // 0, which would read as success.
    throw std::system_error(errno != 0 ? errno : ENOENT, std::generic_category(),
                            "cannot open " + path);
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one break: "a\r\nb" gives "a" and "b", not an empty line between them.
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A last line without a break is kept; a trailing break adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TTextureManager::TTextureManager(platform::GraphicsDevice& device, uint32_t capacity,
                                 const std::string& tablePath)
    // A capacity of 0 could hold not even the texture just asked for.
    : device_(device), capacity_(capacity > 0 ? capacity : 1) {
  const std::vector<std::string> lines = ReadTextureTableLines(tablePath);
  const std::filesystem::path folder = std::filesystem::path(tablePath).parent_path();
  // A table path with no folder leaves the lines as they are; "GFX/TexTable.dat" with the line
  // "grass.bmp" gives "GFX/grass.bmp".
  const std::string prefix = folder.empty() ? std::string() : folder.string() + "/";
  entries_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) entries_[i].FilePath = prefix + lines[i];
}

TTextureManager::~TTextureManager() = default;

std::string TTextureManager::FilePath(int64_t id) const {
  if (id < 0 || id >= static_cast<int64_t>(entries_.size())) return {};
  return entries_[static_cast<size_t>(id)].FilePath;
}

bool TTextureManager::IsLoaded(int64_t id) const {
  return id >= 0 && id < static_cast<int64_t>(entries_.size()) &&
         entries_[static_cast<size_t>(id)].Loaded;
}

std::vector<int32_t> TTextureManager::UseOrder() const {
  std::vector<int32_t> order;
  for (int32_t id = mostRecent_; id != kNone; id = entries_[static_cast<size_t>(id)].Older) {
    order.push_back(id);
  }
  return order;
}

void TTextureManager::Unlink(int32_t id) {
  Entry& entry = entries_[static_cast<size_t>(id)];
  if (entry.Newer != kNone) {
    entries_[static_cast<size_t>(entry.Newer)].Older = entry.Older;
  } else {
    mostRecent_ = entry.Older;
  }
  if (entry.Older != kNone) {
    entries_[static_cast<size_t>(entry.Older)].Newer = entry.Newer;
  } else {
    leastRecent_ = entry.Newer;
  }
  // Cleared so a later PushMostRecent starts from no stale neighbours.
  entry.Newer = entry.Older = kNone;
}

void TTextureManager::PushMostRecent(int32_t id) {
  Entry& entry = entries_[static_cast<size_t>(id)];
  entry.Newer = kNone;
  entry.Older = mostRecent_;
  if (mostRecent_ != kNone) entries_[static_cast<size_t>(mostRecent_)].Newer = id;
  mostRecent_ = id;
  if (leastRecent_ == kNone) leastRecent_ = id;
}

const platform::Texture* TTextureManager::GetTexture(int64_t requested) {
  if (requested < 0 || requested >= static_cast<int64_t>(entries_.size())) return nullptr;
  const auto id = static_cast<int32_t>(requested);
  Entry& entry = entries_[static_cast<size_t>(id)];
  if (entry.Loaded) {
    if (mostRecent_ != id && loadedCount_ > 1) {
      Unlink(id);
      PushMostRecent(id);
    }
    return entry.Texture.get();
  }

  // A file that fails to load counts as loaded, with no texture.
  std::string error;
  entry.Texture = device_.CreateTextureFromFile(entry.FilePath, kTextureColourKey, error);
  entry.Loaded = true;
  ++loadedCount_;
  // With capacity 2 and A, B loaded, loading C makes the count 3; A, the least recent, is
  // released, and after the push the order is C, B.
  if (loadedCount_ > capacity_) {
    const int32_t evicted = leastRecent_;
    Entry& old = entries_[static_cast<size_t>(evicted)];
    Unlink(evicted);
    old.Texture.reset();
    old.Loaded = false;
    --loadedCount_;
  }
  PushMostRecent(id);
  return entry.Texture.get();
}
