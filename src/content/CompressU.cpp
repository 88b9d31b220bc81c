// Streaming zlib conversion between content and the size-prefixed container.
// Work goes in fixed-size chunks: nothing is sized from the header, so a
// header claiming an absurd length costs nothing until bytes arrive.
#include "content/CompressU.h"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kHeaderSize = 8;
constexpr int kLevel = 9;
// Most output one inflate call is asked for (avail_out is 32 bits wide).
constexpr uint64_t kLargestStep = uint64_t{1} << 30;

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
void DeflateInto(Deflater& deflater, const unsigned char* data, size_t size, int flush, File& out,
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

// --- Packing ---
//
// Deflating is nearly all the cost of packing, so it runs on a helper thread
// while the caller goes on producing content: the caller fills blocks, the
// helper deflates them in order and alone writes the file until the stream is
// finished. A failure on the helper is raised to the caller at its next
// hand-over, so packing stops there as it would without the helper.

namespace {

// Content goes to the helper in blocks of this size, at most kQueuedBlocks
// of them waiting: enough to ride out uneven work on either side, little
// enough to keep memory small.
constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kQueuedBlocks = 4;

struct TBlock {
  std::vector<unsigned char> Bytes;
  size_t Size = 0;
  bool Last = false;
};

}  // namespace

struct TContainerWriter::TState {
  explicit TState(const std::filesystem::path& destination)
      : out(destination, "wb", "cannot create") {}
  ~TState() {
    if (!helper.joinable()) return;
    {
      const std::lock_guard lock(mutex);
      abandon = true;
    }
    changed.notify_all();
    helper.join();
  }
  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  // The helper's loop: deflates the blocks in order until the last one.
  void Deflate() {
    try {
      // The size goes in front of the stream but is only known at the end,
      // so it is written last over a placeholder.
      out.Write(EncodeSize(0).data(), kHeaderSize);
      Deflater deflater;
      std::vector<unsigned char> output(kChunk);
      for (bool last = false; !last;) {
        TBlock block;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [this] { return abandon || !queue.empty(); });
          if (abandon) return;
          block = std::move(queue.front());
          queue.pop_front();
        }
        changed.notify_all();
        last = block.Last;
        DeflateInto(deflater, block.Bytes.data(), block.Size, last ? Z_FINISH : Z_NO_FLUSH, out,
                    output);
        const std::lock_guard lock(mutex);
        spare.push_back(std::move(block.Bytes));
      }
    } catch (...) {
      const std::lock_guard lock(mutex);
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex);
      helperDone = true;
    }
    changed.notify_all();
  }

  // Passes the filled block to the helper (starting it with the first one)
  // and takes an empty one; raises what the helper failed with.
  void HandOver(bool last) {
    if (!helper.joinable()) {
      try {
        helper = std::thread([this] { Deflate(); });
      } catch (const std::system_error& error) {
        throw ECompressError(std::string("cannot start compression: ") + error.what());
      }
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return helperDone || queue.size() < kQueuedBlocks; });
    if (failure) std::rethrow_exception(failure);
    queue.push_back(TBlock{std::move(pending), pendingSize, last});
    if (spare.empty()) {
      pending.assign(kBlockSize, 0);
    } else {
      pending = std::move(spare.back());
      spare.pop_back();
    }
    pendingSize = 0;
    lock.unlock();
    changed.notify_all();
  }

  // The file: the helper's from its start until it is done.
  File out;
  std::vector<unsigned char> pending = std::vector<unsigned char>(kBlockSize);
  size_t pendingSize = 0;
  uint64_t total = 0;
  bool finished = false;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<TBlock> queue;
  std::vector<std::vector<unsigned char>> spare;
  bool abandon = false;
  bool helperDone = false;
  std::exception_ptr failure;
  std::thread helper;
};

TContainerWriter::TContainerWriter(const std::filesystem::path& destination)
    : state_(std::make_unique<TState>(destination)) {}

TContainerWriter::~TContainerWriter() = default;

void TContainerWriter::Write(std::span<const uint8_t> bytes) {
  TState& s = *state_;
  if (s.finished) throw ECompressError("content written after the container was finished");
  s.total += bytes.size();
  while (!bytes.empty()) {
    const size_t count = std::min(bytes.size(), s.pending.size() - s.pendingSize);
    std::memcpy(s.pending.data() + s.pendingSize, bytes.data(), count);
    s.pendingSize += count;
    bytes = bytes.subspan(count);
    if (s.pendingSize == s.pending.size()) s.HandOver(false);
  }
}

void TContainerWriter::Finish() {
  TState& s = *state_;
  if (s.finished) return;
  s.finished = true;
  // Nothing written: an empty file, without header or stream.
  if (s.total > 0) {
    s.HandOver(true);
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&s] { return s.helperDone; });
    }
    s.helper.join();
    if (s.failure) std::rethrow_exception(s.failure);
    s.out.Rewind();
    s.out.Write(EncodeSize(s.total).data(), kHeaderSize);
  }
  s.out.Close();
}

void CompressFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  File in(source, "rb", "cannot open");
  TContainerWriter out(destination);
  std::vector<unsigned char> input(kChunk);
  for (size_t got = in.Read(input.data(), input.size()); got > 0;
       got = in.Read(input.data(), input.size())) {
    out.Write(std::span<const uint8_t>(input.data(), got));
  }
  out.Finish();
}

// --- Unpacking ---

struct TContainerReader::TState {
  explicit TState(const std::filesystem::path& path)
      : source(path), in(path, "rb", "cannot open") {}

  std::filesystem::path source;
  File in;
  std::vector<unsigned char> input = std::vector<unsigned char>(kChunk);
  // A file too short to be a container is its own content.
  bool plain = false;
  size_t plainSize = 0;
  size_t plainDone = 0;
  std::optional<Inflater> inflater;
  bool sourceEnded = false;
  uint64_t size = 0;
  uint64_t written = 0;
  // An error met after bytes were produced, raised at the next read.
  std::exception_ptr failure;
};

TContainerReader::TContainerReader(const std::filesystem::path& source)
    : state_(std::make_unique<TState>(source)) {
  TState& s = *state_;
  const size_t got = s.in.Read(s.input.data(), s.input.size());
  if (got <= kHeaderSize) {
    s.plain = true;
    s.plainSize = got;
    s.size = got;
    return;
  }
  s.size = DecodeSize(s.input.data());
  s.inflater.emplace();
  z_stream& stream = s.inflater->stream();
  stream.next_in = s.input.data() + kHeaderSize;
  stream.avail_in = static_cast<uInt>(got - kHeaderSize);
  s.sourceEnded = got < s.input.size();
}

TContainerReader::~TContainerReader() = default;

uint64_t TContainerReader::StatedSize() const {
  return state_->size;
}

size_t TContainerReader::Read(std::span<uint8_t> out) {
  TState& s = *state_;
  if (s.plain) {
    const size_t count = std::min(out.size(), s.plainSize - s.plainDone);
    std::memcpy(out.data(), s.input.data() + s.plainDone, count);
    s.plainDone += count;
    return count;
  }
  if (s.failure) std::rethrow_exception(s.failure);
  if (out.empty()) return 0;
  z_stream& stream = s.inflater->stream();
  // Inflating stops at the stated size; whatever the stream holds beyond it
  // is never looked at.
  while (s.written < s.size) {
    if (stream.avail_in == 0 && !s.sourceEnded) {
      const size_t got = s.in.Read(s.input.data(), s.input.size());
      s.sourceEnded = got < s.input.size();
      stream.next_in = s.input.data();
      stream.avail_in = static_cast<uInt>(got);
    }
    const uint64_t wanted = std::min<uint64_t>({s.size - s.written, out.size(), kLargestStep});
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(wanted);
    const int result = inflate(&stream, Z_NO_FLUSH);
    const size_t produced = wanted - stream.avail_out;
    s.written += produced;

    try {
      switch (result) {
        case Z_OK:
          break;
        case Z_STREAM_END:
          if (s.written < s.size) {
            throw EReadError("compressed stream in '" + s.source.string() + "' ends after " +
                             std::to_string(s.written) + " of " + std::to_string(s.size) +
                             " bytes");
          }
          break;
        case Z_BUF_ERROR:
          // No progress was possible: the input has run dry.
          break;
        case Z_MEM_ERROR:
          throw ECompressError("out of memory while decompressing '" + s.source.string() + "'");
        default:
          throw EDecompressError("invalid compressed data in '" + s.source.string() + "'" +
                                 (stream.msg ? std::string(": ") + stream.msg : std::string()));
      }
      if (s.written < s.size && stream.avail_in == 0 && s.sourceEnded && produced == 0) {
        throw EReadError("compressed stream in '" + s.source.string() + "' is cut short after " +
                         std::to_string(s.written) + " of " + std::to_string(s.size) + " bytes");
      }
    } catch (...) {
      // The bytes this step produced are handed over first, as a file
      // conversion writes them out before it fails.
      if (produced == 0) throw;
      s.failure = std::current_exception();
    }
    if (produced > 0) return produced;
  }
  return 0;
}

void DecompressFile(const std::filesystem::path& source, const std::filesystem::path& destination) {
  TContainerReader in(source);
  File out(destination, "wb", "cannot create");
  std::vector<unsigned char> output(kChunk);
  for (size_t got = in.Read(output); got > 0; got = in.Read(output)) out.Write(output.data(), got);
  out.Close();
}
