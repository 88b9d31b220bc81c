// Streaming zlib conversion between plain files and the size-prefixed
// container. Work goes in fixed-size chunks: nothing is sized from the header,
// so a header claiming an absurd length costs nothing until bytes arrive.
#include "content/CompressU.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kHeaderSize = 8;
constexpr int kLevel = 9;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Describe(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + std::strerror(error);
}

class File {
 public:
  File(const std::filesystem::path& path, const char* mode, const char* what) : path_(path) {
    file_.reset(std::fopen(path.c_str(), mode));
    if (!file_) throw ECompressFileError(Describe(what, path, errno));
  }

  // Fills as much of `buffer` as the file still holds; fewer bytes than asked
  // means the end was reached.
  size_t Read(unsigned char* buffer, size_t size) {
    const size_t got = std::fread(buffer, 1, size, file_.get());
    if (got < size && std::ferror(file_.get())) {
      throw ECompressFileError(Describe("cannot read", path_, errno));
    }
    return got;
  }

  void Write(const unsigned char* data, size_t size) {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, file_.get()) != size) {
      throw ECompressFileError(Describe("cannot write", path_, errno));
    }
  }

  void Rewind() {
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0) {
      throw ECompressFileError(Describe("cannot seek in", path_, errno));
    }
  }

  // Flushes and closes, so a full disk is reported rather than lost.
  void Close() {
    if (std::fclose(file_.release()) != 0) {
      throw ECompressFileError(Describe("cannot write", path_, errno));
    }
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
};

std::array<unsigned char, kHeaderSize> EncodeSize(uint64_t size) {
  std::array<unsigned char, kHeaderSize> bytes{};
  for (size_t i = 0; i < kHeaderSize; ++i) bytes[i] = static_cast<unsigned char>(size >> (8 * i));
  return bytes;
}

uint64_t DecodeSize(const unsigned char* bytes) {
  uint64_t size = 0;
  for (size_t i = 0; i < kHeaderSize; ++i) size |= uint64_t{bytes[i]} << (8 * i);
  return size;
}

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, kLevel) != Z_OK) throw ECompressError("cannot start compression");
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

class Inflater {
 public:
  Inflater() {
    if (inflateInit(&stream_) != Z_OK) throw ECompressError("cannot start decompression");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

// Deflates `size` bytes at `data` (flush says whether they are the last) and
// writes whatever output they produce.
void DeflateInto(Deflater& deflater, unsigned char* data, size_t size, int flush, File& out,
                 std::vector<unsigned char>& buffer) {
  z_stream& stream = deflater.stream();
  stream.next_in = data;
  stream.avail_in = static_cast<uInt>(size);
  int result;
  do {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    result = deflate(&stream, flush);
    if (result == Z_STREAM_ERROR) throw ECompressError("compression failed");
    out.Write(buffer.data(), buffer.size() - stream.avail_out);
  } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}

}  // namespace

void CompressFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  File in(source, "rb", "cannot open");
  File out(destination, "wb", "cannot create");
  std::vector<unsigned char> input(kChunk);
  std::vector<unsigned char> output(kChunk);

  size_t got = in.Read(input.data(), input.size());
  if (got == 0) {
    out.Close();
    return;
  }
  // The size goes in front of the stream but is only known once the source
  // has been read, so it is written last over a placeholder.
  out.Write(EncodeSize(0).data(), kHeaderSize);
  Deflater deflater;
  uint64_t total = 0;
  while (got > 0) {
    total += got;
    DeflateInto(deflater, input.data(), got, Z_NO_FLUSH, out, output);
    got = in.Read(input.data(), input.size());
  }
  DeflateInto(deflater, input.data(), 0, Z_FINISH, out, output);
  out.Rewind();
  out.Write(EncodeSize(total).data(), kHeaderSize);
  out.Close();
}

void DecompressFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  File in(source, "rb", "cannot open");
  File out(destination, "wb", "cannot create");
  std::vector<unsigned char> input(kChunk);
  std::vector<unsigned char> output(kChunk);

  size_t got = in.Read(input.data(), input.size());
  if (got <= kHeaderSize) {
    // Too short to be a container: taken as plain content.
    out.Write(input.data(), got);
    out.Close();
    return;
  }

  const uint64_t size = DecodeSize(input.data());
  Inflater inflater;
  z_stream& stream = inflater.stream();
  stream.next_in = input.data() + kHeaderSize;
  stream.avail_in = static_cast<uInt>(got - kHeaderSize);
  bool sourceEnded = got < input.size();
  uint64_t written = 0;

  // Inflating stops at the stated size; whatever the stream holds beyond it
  // is never looked at.
  while (written < size) {
    if (stream.avail_in == 0 && !sourceEnded) {
      got = in.Read(input.data(), input.size());
      sourceEnded = got < input.size();
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    const uint64_t wanted = std::min<uint64_t>(size - written, output.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(wanted);
    const int result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = wanted - stream.avail_out;
    out.Write(output.data(), produced);
    written += produced;

    switch (result) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        if (written < size) {
          throw EReadError("compressed stream in '" + source.string() + "' ends after " +
                           std::to_string(written) + " of " + std::to_string(size) + " bytes");
        }
        break;
      case Z_BUF_ERROR:
        // No progress was possible: the input has run dry.
        break;
      case Z_MEM_ERROR:
        throw ECompressError("out of memory while decompressing '" + source.string() + "'");
      default:
        throw EDecompressError("invalid compressed data in '" + source.string() + "'" +
                               (stream.msg ? std::string(": ") + stream.msg : std::string()));
    }
    if (written < size && stream.avail_in == 0 && sourceEnded && produced == 0) {
      throw EReadError("compressed stream in '" + source.string() + "' is cut short after " +
                       std::to_string(written) + " of " + std::to_string(size) + " bytes");
    }
  }
  out.Close();
}
