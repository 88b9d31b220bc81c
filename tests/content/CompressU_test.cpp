// Tests of the compressed container: round trips, the short-file copy, and
// every way a container can be broken.
#include "content/CompressU.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Eight bytes, least significant first: byte i holds bits 8i to 8i+7 of size, so 65537 gives 01 00
// 01 00 00 00 00 00. The tests expect every packed file to begin with exactly these bytes.
std::string SizeHeader(uint64_t size) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(size >> (8 * i));
  return bytes;
}

// A zlib stream made independently of the unit under test.
std::string ZlibStream(const std::string& content) {
  // compressBound gives the largest output compress2 can need for this input; compress2 then
  // writes the real length back into length, and the string is cut to it. A failed call is
  // recorded by EXPECT_EQ, but the helper still returns the cut string.
  uLongf length = compressBound(content.size());
  std::string out(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                      reinterpret_cast<const Bytef*>(content.data()), content.size(), 9),
            Z_OK);
  out.resize(length);
  return out;
}

// Text-like runs mixed with noise, so the stream neither collapses to nothing
// nor is plain incompressible data.
std::string Sample(size_t size, unsigned seed) {
  // The seed fixes the data, so equal size and seed always give equal bytes. Each pass appends
  // either the 24-character phrase or up to 40 random bytes, both cut at the room left, so the
  // result is exactly size bytes long.
  std::mt19937 random(seed);
  std::string data;
  data.reserve(size);
  while (data.size() < size) {
    if (random() % 2) {
      data.append("ground roof object tile ", 0, std::min<size_t>(24, size - data.size()));
    } else {
      for (int i = 0; i < 40 && data.size() < size; ++i)
        data.push_back(static_cast<char>(random()));
    }
  }
  return data;
}

// Each test gets a new folder under the system temporary folder, named with a random number, and
// TearDown removes it with everything in it.
class Container : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("brassmoor_content_test_" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A default ofstream truncates, so putting the same name again replaces the old bytes; the loops
  // below reuse the same names and rely on this.
  fs::path Put(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads the whole file in binary; a file that cannot be opened reads as an empty string.
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

  fs::path dir_;
};

// 1 and 8 are no longer than the size header and 9 is one byte past it. Every size goes through
// the same three file names, each overwritten in turn.
TEST_F(Container, RoundTripsContentOfEverySize) {
  const size_t sizes[] = {
      1,
      8,
      9,
      4096,
      64 * 1024,            // exactly one chunk
      64 * 1024 + 1,        // one byte into the next
      5 * 1024 * 1024 + 7,  // many chunks in and out
  };
  for (size_t size : sizes) {
    // The size doubles as the seed, so each size gets different content.
    const std::string content = Sample(size, static_cast<unsigned>(size));
    const fs::path plain = Put("plain", content);
    CompressFile(plain, Path("packed"));
    const std::string packed = Contents(Path("packed"));
    // Beyond a non-empty stream, the first eight bytes must state the original size; for the
    // chunk-plus-one case that is 65537.
    ASSERT_GT(packed.size(), 8u) << size;
    EXPECT_EQ(packed.substr(0, 8), SizeHeader(size)) << size;
    DecompressFile(Path("packed"), Path("unpacked"));
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both multi-megabyte
    // strings; the streamed size names the case.
    EXPECT_TRUE(Contents(Path("unpacked")) == content) << size;
  }
}

TEST_F(Container, WritesAStandardZlibStreamAfterTheHeader) {
  const std::string content = Sample(100'000, 1);
  CompressFile(Put("plain", content), Path("packed"));
  const std::string stream = Contents(Path("packed")).substr(8);
  // length starts as the room for output and uncompress sets it to the bytes produced; the room is
  // exactly the content size, so a stream that inflated to more would not return Z_OK.
  uLongf length = content.size();
  std::string out(length, '\0');
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK);
  EXPECT_TRUE(out == content);
  // Level 9 matches zlib's own best compression byte for byte.
  EXPECT_TRUE(stream == ZlibStream(content));
}

// An empty source gives an empty container with no size header, and unpacking an empty file gives
// an empty file; both destinations must still be created.
TEST_F(Container, EmptyFilesStayEmptyBothWays) {
  CompressFile(Put("empty", ""), Path("packed"));
  EXPECT_TRUE(fs::exists(Path("packed")));
  EXPECT_EQ(fs::file_size(Path("packed")), 0u);
  DecompressFile(Path("empty"), Path("unpacked"));
  EXPECT_TRUE(fs::exists(Path("unpacked")));
  EXPECT_EQ(fs::file_size(Path("unpacked")), 0u);
}

// Files of one to eight bytes are written out unchanged, whatever bytes they hold; each is the
// first size characters of the literal, so the last case is a file exactly as long as a header.
TEST_F(Container, DecompressCopiesFilesOfOneToEightBytesUnchanged) {
  for (size_t size = 1; size <= 8; ++size) {
    const std::string content = std::string("\x78\xDA\x01\x02\x03\x04\x05\x06", size);
    DecompressFile(Put("short", content), Path("out"));
    EXPECT_EQ(Contents(Path("out")), content) << size;
  }
}

// The destination already holds 10 000 bytes; if it were not truncated, the short container would
// be followed by leftover 'z' bytes. The second DecompressFile checks the same on the unpacking
// side.
TEST_F(Container, TruncatesAnExistingDestination) {
  Put("out", std::string(10'000, 'z'));
  CompressFile(Put("plain", "abc"), Path("out"));
  DecompressFile(Path("out"), Path("out2"));
  EXPECT_EQ(Contents(Path("out2")), "abc");
  Put("out2", std::string(10'000, 'z'));
  DecompressFile(Path("out"), Path("out2"));
  EXPECT_EQ(Contents(Path("out2")), "abc");
}

// A stated size below the stream's content limits the output: with 10 only the first ten bytes
// come out, and 0 gives an empty file, although the stream holds 200 000 bytes.
TEST_F(Container, WritesOnlyTheStatedSizeOfALongerStream) {
  const std::string content = Sample(200'000, 2);
  const uint64_t stated[] = {0, 1, 10, 65'536, 199'999};
  for (uint64_t size : stated) {
    DecompressFile(Put("packed", SizeHeader(size) + ZlibStream(content)), Path("out"));
    EXPECT_TRUE(Contents(Path("out")) == content.substr(0, size)) << size;
  }
}

TEST_F(Container, AStreamThatEndsEarlyIsAReadError) {
  const std::string content = Sample(300'000, 3);
  const std::string stream = ZlibStream(content);
  struct Case {
    const char* what;
    std::string container;
  } const cases[] = {
      {"header one byte too large", SizeHeader(content.size() + 1) + stream},
      {"bytes after a stream that ends early", SizeHeader(content.size() + 1) + stream + "junk"},
      {"stream cut in half", SizeHeader(content.size()) + stream.substr(0, stream.size() / 2)},
      {"stream cut to one byte", SizeHeader(content.size()) + stream.substr(0, 1)},
      // Nothing may be sized from the header: this must fail at once.
      {"header claims 2^60 bytes", SizeHeader(uint64_t{1} << 60) + ZlibStream("tiny")},
      {"header claims 2^64 - 1 bytes", SizeHeader(UINT64_MAX) + ZlibStream("tiny")},
  };
  // Every container states more than its stream yields, by one byte or by nearly the whole 64-bit
  // range, with or without trailing bytes; each must raise EReadError.
  for (const auto& c : cases) {
    EXPECT_THROW(DecompressFile(Put("packed", c.container), Path("out")), EReadError) << c.what;
  }
  // What was inflated before the end is left in the destination.
  EXPECT_EQ(Contents(Path("out")), "tiny");
}

// Bytes 100 to 399 of the stream are flipped with 0x5A, which lies inside a stream made from 50
// 000 bytes of mixed data.
TEST_F(Container, DataThatIsNotZlibIsADecompressionError) {
  std::string corrupt = ZlibStream(Sample(50'000, 4));
  for (size_t i = 100; i < 400; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  std::string badChecksum = ZlibStream(std::string(1000, 'q'));
  // The last byte of a zlib stream belongs to its Adler-32 trailer, so flipping its lowest bit
  // leaves the deflate data whole but the check failing. The header asks one byte more than the
  // 1000 it holds, yet the expected error is the decompression one.
  badChecksum.back() = static_cast<char>(badChecksum.back() ^ 1);
  struct Case {
    const char* what;
    std::string container;
  } const cases[] = {
      {"no zlib header", SizeHeader(100) + "this is plain text, not zlib"},
      {"a zlib header that fails its check", SizeHeader(100) + "\xFF\xFF"},
      {"damaged deflate data", SizeHeader(50'000) + corrupt},
      {"wrong checksum", SizeHeader(1001) + badChecksum},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(DecompressFile(Put("packed", c.container), Path("out")), EDecompressError)
        << c.what;
  }
}

// Each failure to open or create is an ECompressFileError: a missing source, a destination inside
// a folder that does not exist, and a source that is a folder.
TEST_F(Container, FilesThatCannotBeOpenedOrCreatedAreFileErrors) {
  const fs::path plain = Put("plain", "content");
  const fs::path missing = Path("missing");
  const fs::path noFolder = Path("no-folder") / "out";
  EXPECT_THROW(CompressFile(missing, Path("out")), ECompressFileError);
  EXPECT_THROW(DecompressFile(missing, Path("out")), ECompressFileError);
  EXPECT_FALSE(fs::exists(Path("out"))) << "created a destination for a missing source";
  EXPECT_THROW(CompressFile(plain, noFolder), ECompressFileError);
  EXPECT_THROW(DecompressFile(plain, noFolder), ECompressFileError);
  // A folder opens but cannot be read.
  EXPECT_THROW(CompressFile(dir_, Path("out")), ECompressFileError);
  // The thrown text must contain the missing path; if nothing were thrown this check would be
  // skipped, and the EXPECT_THROW above already covers that case.
  try {
    CompressFile(missing, Path("out"));
  } catch (const ECompressFileError& error) {
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
  }
}

TEST_F(Container, ReportsAFullDiskAsAFileError) {
  // On Linux /dev/full opens but refuses every write for lack of space, so here the writes, not
  // the opens, must raise the file error, in both directions.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "/dev/full is not available";
  const fs::path plain = Put("plain", Sample(100'000, 5));
  EXPECT_THROW(CompressFile(plain, "/dev/full"), ECompressFileError);
  CompressFile(plain, Path("packed"));
  EXPECT_THROW(DecompressFile(Path("packed"), "/dev/full"), ECompressFileError);
}

}  // namespace
