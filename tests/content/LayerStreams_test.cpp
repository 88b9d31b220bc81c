// Tests of the streamed container (writer with its helper thread, reader) and
// of the unpacked layer content, in memory and through its scratch file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "content/CompressU.h"
#include "content/ContentErrors.h"
#include "content/ContentFilesU.h"
#include "content/LayerContentU.h"

namespace {

namespace fs = std::filesystem;

std::string Sample(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data;
  data.reserve(size);
  while (data.size() < size) {
    if (random() % 2) {
      data.append("ground roof object tile ", 0,
                  std::min<size_t>(24, size - data.size()));
    } else {
      for (int i = 0; i < 40 && data.size() < size; ++i)
        data.push_back(static_cast<char>(random()));
    }
  }
  return data;
}

std::span<const uint8_t> Bytes(const std::string &text, size_t from = 0,
                               size_t count = std::string::npos) {
  const std::string_view view = std::string_view(text).substr(from, count);
  return {reinterpret_cast<const uint8_t *>(view.data()), view.size()};
}

std::vector<fs::path> OwnScratchFiles() {
  std::vector<fs::path> found;
  const std::string prefix = ScratchPrefix(static_cast<long>(::getpid()));
  for (const auto &entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      found.push_back(entry.path());
  }
  return found;
}

class Streams : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("brassmoor_stream_test_" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Put(const std::string &name, const std::string &bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  static std::string Contents(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }
  fs::path Path(const std::string &name) const { return dir_ / name; }

  fs::path dir_;
};

// Whatever the pieces, the writer makes the container CompressFile makes, and
// the reader gives back what DecompressFile gives.
TEST_F(Streams, PiecesOfAnySizeMakeTheSameContainer) {
  const std::string content = Sample(3'000'000, 5);
  CompressFile(Put("plain", content), Path("whole"));
  const std::string whole = Contents(Path("whole"));
  const size_t pieces[] = {
      1, 7, 4096, 256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1, 1'500'000};
  for (size_t piece : pieces) {
    SCOPED_TRACE(piece);
    {
      TContainerWriter writer(Path("pieces"));
      for (size_t at = 0; at < content.size(); at += piece)
        writer.Write(Bytes(content, at, piece));
      writer.Finish();
    }
    EXPECT_EQ(Contents(Path("pieces")), whole);

    TContainerReader reader(Path("whole"));
    EXPECT_EQ(reader.StatedSize(), content.size());
    std::string back;
    std::vector<uint8_t> buffer(piece);
    for (size_t got = reader.Read(buffer); got > 0; got = reader.Read(buffer)) {
      back.append(reinterpret_cast<const char *>(buffer.data()), got);
    }
    EXPECT_EQ(back, content);
  }
}

TEST_F(Streams, NothingWrittenIsAnEmptyFile) {
  Put("empty", "old content");
  TContainerWriter writer(Path("empty"));
  writer.Write({});
  writer.Finish();
  EXPECT_EQ(fs::file_size(Path("empty")), 0u);
  TContainerReader reader(Path("empty"));
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(reader.StatedSize(), 0u);
  EXPECT_EQ(reader.Read(buffer), 0u);
}

// A write refused to the helper thread (here: beyond a file size limit, the
// way a full disk refuses it) reaches the caller as a file error, although
// the header and the close at the end would still succeed.
TEST_F(Streams, AWriteFailureOfTheHelperReachesTheCaller) {
  std::string noise(4'000'000, '\0');
  std::mt19937 random(9);
  for (char &c : noise)
    c = static_cast<char>(random());
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = 1'000'000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto pack = [&] {
    TContainerWriter writer(Path("limited"));
    for (size_t at = 0; at < noise.size(); at += 100'000)
      writer.Write(Bytes(noise, at, 100'000));
    writer.Finish();
  };
  EXPECT_THROW(pack(), ECompressFileError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
}

size_t ThreadsOfThisProcess() {
  const auto tasks = fs::directory_iterator("/proc/self/task");
  return static_cast<size_t>(std::distance(fs::begin(tasks), fs::end(tasks)));
}

// Dropping a writer halfway (an error elsewhere in a save) stops its helper
// and lets the file go: the next save to the same place is whole.
TEST_F(Streams, AWriterDroppedHalfwayStopsCleanly) {
  const std::string content = Sample(2'000'000, 6);
  const size_t threadsBefore = ThreadsOfThisProcess();
  for (int round = 0; round < 20; ++round) {
    {
      TContainerWriter writer(Path("dropped"));
      writer.Write(Bytes(content, 0, 300'000 + round * 50'000));
      EXPECT_GT(ThreadsOfThisProcess(), threadsBefore) << "the helper runs while writing";
    }
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore) << "round " << round;
  }
  TContainerWriter writer(Path("dropped"));
  writer.Write(Bytes(content));
  writer.Finish();
  DecompressFile(Path("dropped"), Path("unpacked"));
  EXPECT_EQ(Contents(Path("unpacked")), content);
}

// A damaged stream: the bytes before the damage come out first, the error
// with the next read, as DecompressFile leaves them in its destination.
TEST_F(Streams, TheReaderHandsOverWhatCameBeforeAnError) {
  const std::string content = Sample(400'000, 7);
  CompressFile(Put("plain", content), Path("packed"));
  std::string packed = Contents(Path("packed"));
  Put("cut", packed.substr(0, packed.size() / 2));
  TContainerReader reader(Path("cut"));
  std::vector<uint8_t> buffer(content.size());
  size_t total = 0;
  EXPECT_THROW(
      for (;;) {
        const size_t got = reader.Read(std::span(buffer).subspan(total));
        if (got == 0)
          break;
        total += got;
      },
      EReadError);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + total),
            content.substr(0, total));
}

// The same content through memory and through the scratch file, which is
// there only while the content is held.
TEST_F(Streams, LayerContentIsTheSameInMemoryAndThroughAScratchFile) {
  const std::string content = Sample(700'000, 8);
  CompressFile(Put("plain", content), Path("Save2.map"));
  for (uint64_t limit : {TLayerContent::kMemoryLimit, uint64_t{100'000}}) {
    SCOPED_TRACE(limit);
    std::string back;
    {
      TLayerContent layer(Path("Save2.map"), limit);
      EXPECT_EQ(layer.InMemory(), limit > content.size());
      EXPECT_EQ(OwnScratchFiles().size(), layer.InMemory() ? 0u : 1u);
      ASSERT_EQ(layer.Size(), content.size());
      while (layer.Position() < layer.Size()) {
        const size_t count =
            std::min<uint64_t>(16 * 1001, layer.Size() - layer.Position());
        const std::span<const uint8_t> bytes = layer.Take(count);
        back.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
      }
      EXPECT_THROW(layer.Take(1), EContentFileError);
    }
    EXPECT_EQ(back, content);
    EXPECT_TRUE(OwnScratchFiles().empty());
  }
}

TEST_F(Streams, DamagedLayersFailInBothWaysAndLeaveNoScratchFile) {
  const std::string content = Sample(300'000, 10);
  CompressFile(Put("plain", content), Path("good"));
  std::string damaged = Contents(Path("good"));
  for (size_t i = 200; i < 260; ++i)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x3C);
  Put("Save2.obj", damaged);
  for (uint64_t limit : {TLayerContent::kMemoryLimit, uint64_t{1000}}) {
    SCOPED_TRACE(limit);
    EXPECT_THROW(TLayerContent(Path("Save2.obj"), limit), ECompressError);
    EXPECT_TRUE(OwnScratchFiles().empty());
  }
}

} // namespace
