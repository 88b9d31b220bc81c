// The compressed container of the map layer files: an 8-byte little-endian
// uncompressed size followed by one zlib stream, converted file to file.
#pragma once

#include <filesystem>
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
