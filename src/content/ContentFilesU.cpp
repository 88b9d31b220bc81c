// Scratch and replacement paths, the one-rename replacement and the buffered
// binary streams of the content files.
#include "content/ContentFilesU.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "content/ContentErrors.h"

namespace fs = std::filesystem;

namespace {

// Stdio buffer size (256 KiB) set on both binary streams, so layer data reaches the kernel in
// large blocks rather than in many small calls.
constexpr size_t kStreamBuffer = 256 * 1024;

// Builds "what 'path': reason". The errno value is passed in because later calls such as close may
// change errno before the message is built.
std::string Describe(const char* what, const fs::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + std::strerror(error);
}

// Asks the kernel to put the file's (or folder's) bytes on the disk.
void SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw EContentFileError(Describe("Cannot open", path, errno));
  const int result = ::fsync(fd);
  // Captured at once, because the close call below may overwrite errno.
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a folder; the rename is still atomic there.
  if (result != 0 && error != EINVAL && error != EROFS) {
    throw EContentFileError(Describe("Cannot flush", path, error));
  }
}

}  // namespace

fs::path TemporaryPath(const fs::path& path) {
  std::string text = path.string();
  // Only the last character changes: "Save2.map" becomes "Save2.ma_". An empty path stays empty.
  if (!text.empty()) text.back() = '_';
  return fs::path(text);
}

std::string ScratchPrefix(long pid) {
  return "brassmoor-" + std::to_string(pid) + "-";
}

fs::path ScratchPath(const fs::path& layer) {
  std::random_device random;
  // Two 32-bit draws make one 64-bit tag, so two scratch files of the same process and layer still
  // get different names.
  const uint64_t tag = (uint64_t{random()} << 32) | random();
  const std::string name = ScratchPrefix(static_cast<long>(::getpid())) + std::to_string(tag) +
                           "-" + TemporaryPath(layer).filename().string();
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  // With no usable temporary folder, the scratch file goes beside the layer instead.
  if (error) folder = layer.parent_path();
  return folder / name;
}

fs::path ReplacementPath(const fs::path& path) {
  fs::path replacement = path;
  replacement += ".new";
  return replacement;
}

void CommitReplacement(const fs::path& replacement, const fs::path& target) {
  try {
    // The bytes are flushed before the rename, so the target name never points at content still
    // only in the cache.
    SyncPath(replacement, O_RDONLY);
    std::error_code error;
    fs::rename(replacement, target, error);
    if (error) {
      throw EContentFileError("Cannot replace '" + target.string() + "': " + error.message());
    }
  } catch (...) {
    // Any failure, whether flush or rename, deletes the replacement before rethrowing; the target
    // keeps its old content.
    RemoveQuietly(replacement);
    throw;
  }
  // The new name is in place; making the folder entry durable is a bonus a
  // failure here must not turn into an error about a file that was written.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  try {
    SyncPath(folder, O_RDONLY | O_DIRECTORY);
  } catch (const EContentFileError&) {
  }
}

bool IsPlainFileName(std::string_view name) {
  // The explicit length 4 makes the zero byte one of the searched characters; a plain C string
  // would end before it. Any "..", even inside "a..b", is refused.
  return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool FileExists(const fs::path& path) {
  std::error_code error;
  // The error_code overload turns a failed check into false instead of an exception.
  return fs::exists(path, error);
}

void RemoveQuietly(const fs::path& path) noexcept {
  std::error_code error;
  fs::remove(path, error);
}

TBinaryWriter::TBinaryWriter(const fs::path& path) : path_(path) {
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) throw EContentFileError(Describe("Cannot create file", path, errno));
  // setvbuf must come before any read or write on the stream.
  std::setvbuf(file_.get(), nullptr, _IOFBF, kStreamBuffer);
}

void TBinaryWriter::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  // A writer already closed has no file, so a late Write raises instead of crashing.
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    throw EContentFileError(Describe("Cannot write", path_, errno));
  }
}

void TBinaryWriter::Close() {
  if (!file_) return;
  // The handle is released first so the Closer never closes it twice. fclose flushes the buffer,
  // so a full disk is reported here.
  if (std::fclose(file_.release()) != 0) {
    throw EContentFileError(Describe("Cannot write", path_, errno));
  }
}

TBinaryReader::TBinaryReader(const fs::path& path) : path_(path) {
  file_.reset(std::fopen(path.c_str(), "rb"));
  if (!file_) throw EContentFileError(Describe("Cannot open file", path, errno));
  std::setvbuf(file_.get(), nullptr, _IOFBF, kStreamBuffer);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error)
    throw EContentFileError("Cannot open file '" + path.string() + "': " + error.message());
  size_ = size;
}

size_t TBinaryReader::ReadSome(std::span<uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file_.get());
  // A short count with no stream error means the file ended, so only a real error throws here.
  if (got < bytes.size() && std::ferror(file_.get())) {
    throw EContentFileError(Describe("Cannot read", path_, errno));
  }
  // Advances only by the bytes actually delivered.
  position_ += got;
  return got;
}

void TBinaryReader::Read(std::span<uint8_t> bytes) {
  // A short count becomes an error, so callers of Read never see partial data.
  if (ReadSome(bytes) != bytes.size()) {
    throw EContentFileError("Read beyond end of file '" + path_.string() + "'");
  }
}
