// The compressed container of the map layer files: an 8-byte little-endian
// uncompressed size followed by one zlib stream, converted file to file or
// streamed to and from memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>

// Every failure of the container operations derives from this one.
class ECompressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file could not be opened, created, read or written.
class ECompressFileError : public ECompressError {
 public:
  using ECompressError::ECompressError;
};
// The bytes after the header are not a valid zlib stream.
class EDecompressError : public ECompressError {
 public:
  using ECompressError::ECompressError;
};
// The stream ended before the size in the header was reached.
class EReadError : public ECompressError {
 public:
  using ECompressError::ECompressError;
};

// Packs `source` into the container `destination` (created or truncated) at
// the best compression. An empty source gives an empty destination.
void CompressFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Unpacks the container `source` into `destination` (created or truncated),
// writing exactly the size its header states. A source of at most 8 bytes is
// not a container and is copied unchanged.
void DecompressFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// Packs content handed over piece by piece into a container file, exactly as
// CompressFile packs a file's bytes, so a layer can go to its container
// without an uncompressed copy on disk. The deflating runs on a helper thread
// of the writer's own while the caller produces the next content; errors of
// the helper are raised by the Write or Finish after them.
class TContainerWriter {
 public:
  // Creates or truncates the file (ECompressFileError when it cannot).
  explicit TContainerWriter(const std::filesystem::path& destination);
  ~TContainerWriter();
  TContainerWriter(const TContainerWriter&) = delete;
  TContainerWriter& operator=(const TContainerWriter&) = delete;

  // Appends content bytes.
  void Write(std::span<const uint8_t> bytes);
  // Ends the stream, puts the content size in front and closes the file; a
  // full disk shows up here at the latest. Nothing written gives an empty file.
  void Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Unpacks a container file piece by piece, producing exactly the bytes
// DecompressFile would write and raising the same errors on the way.
class TContainerReader {
 public:
  // Opens the file and reads its header (ECompressFileError when it cannot).
  explicit TContainerReader(const std::filesystem::path& source);
  ~TContainerReader();
  TContainerReader(const TContainerReader&) = delete;
  TContainerReader& operator=(const TContainerReader&) = delete;

  // The content size the header states (for a file of at most 8 bytes, taken
  // as plain content, its own size). Untrusted: the stream may hold less.
  uint64_t StatedSize() const;
  // Fills the front of out with the next content bytes and returns how many:
  // at least one while content remains, 0 once StatedSize bytes have come.
  size_t Read(std::span<uint8_t> out);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
