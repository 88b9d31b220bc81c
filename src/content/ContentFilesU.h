// File plumbing shared by the map and player files: scratch and replacement
// paths, replacing a file in one rename, and buffered binary streams that
// raise EContentFileError instead of failing quietly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// The scratch companion of a layer file: its path with the last character
// replaced by "_" (Save2.map -> Save2.ma_).
std::filesystem::path TemporaryPath(const std::filesystem::path& path);

// Where a layer's uncompressed content is kept while the layer is read, when
// it is too large to hold in memory: in the temporary folder, under a name of
// this process alone that ends in the layer's TemporaryPath name
// ("brassmoor-<pid>-<random>-Save2.ma_").
// Two games loading one map at once never touch each other's scratch files,
// and a game whose own folder is read-only can still load its maps.
std::filesystem::path ScratchPath(const std::filesystem::path& layer);

// The prefix of every scratch file name of the process pid.
std::string ScratchPrefix(long pid);

// Where the next version of a file is written before it takes the file's
// place: beside it, with ".new" appended.
std::filesystem::path ReplacementPath(const std::filesystem::path& path);

// Flushes the finished replacement to the disk and renames it over target in
// one step, so a crash at any moment leaves either the old or the new file.
// On failure the replacement is removed and target is untouched.
void CommitReplacement(const std::filesystem::path& replacement,
                       const std::filesystem::path& target);

// True when the name can only name a file in the folder it is joined to: no
// "\", "/", ":", "..", and no zero byte.
bool IsPlainFileName(std::string_view name);

// True when something exists at path (errors such as a missing permission
// count as absent).
bool FileExists(const std::filesystem::path& path);

// Removes a file if it is there; never throws.
void RemoveQuietly(const std::filesystem::path& path) noexcept;

// Removes its file when it goes out of scope, whatever happened before.
class TScratchGuard {
 public:
  explicit TScratchGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~TScratchGuard() { RemoveQuietly(path_); }
  TScratchGuard(const TScratchGuard&) = delete;
  TScratchGuard& operator=(const TScratchGuard&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A file written from the start through a large buffer.
class TBinaryWriter {
 public:
  // Creates or truncates the file.
  explicit TBinaryWriter(const std::filesystem::path& path);
  void Write(std::span<const uint8_t> bytes);
  // Flushes and closes; a full disk shows up here.
  void Close();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

// A file read from the start through a large buffer.
class TBinaryReader {
 public:
  explicit TBinaryReader(const std::filesystem::path& path);
  uint64_t Size() const { return size_; }
  uint64_t Position() const { return position_; }
  // Fills all of bytes, or raises EContentFileError when the file ends first.
  void Read(std::span<uint8_t> bytes);
  // Reads as much of bytes as the file still holds; returns the count.
  size_t ReadSome(std::span<uint8_t> bytes);

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};
