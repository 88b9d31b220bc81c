// libFuzzer target: arbitrary bytes as a compressed container file. Unpacking
// must fail only with the container's own errors, and packing the same bytes
// must always unpack to them again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "content/CompressU.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per fuzzing process, so parallel jobs never collide;
// removed when the fuzzer exits normally.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("brassmoor_fuzz_" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Scratch() {
  static const ScratchDir dir;
  return dir.path();
}

void Put(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path input = Scratch() / "input";
  const fs::path packed = Scratch() / "packed";
  const fs::path output = Scratch() / "output";
  Put(input, data, size);

  try {
    DecompressFile(input, output);
  } catch (const EDecompressError&) {
  } catch (const EReadError&) {
  }

  CompressFile(input, packed);
  DecompressFile(packed, output);
  if (Contents(output) != std::string(reinterpret_cast<const char*>(data), size)) {
    std::fprintf(stderr, "round trip changed %zu bytes of content\n", size);
    std::abort();
  }
  return 0;
}
