// The append-only log writers: stamp formatting and the one-line append.
#include "log/WriteLogU.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string LogStampDateTime(const std::tm& local) {
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, length);
}

std::string LogStampDateTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // The reentrant form: the plain one hands back a shared static buffer.
  localtime_r(&seconds, &local);
  return LogStampDateTime(local);
}

std::string LogStampTick(uint32_t tick) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%010" PRIu32, tick);
  return std::string(text, static_cast<size_t>(length));
}

std::string LogStampCounter(int64_t stamp) {
  // A precision pads the digits, not the sign, so negative stamps keep the
  // same digit count as positive ones.
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.15" PRId64, stamp);
  return std::string(text, static_cast<size_t>(length));
}

std::string LogLine(std::string_view stamp, std::string_view message) {
  std::string line;
  line.reserve(stamp.size() + message.size() + 5);
  line.append(stamp);
  line.append(" | ");
  line.append(message);
  line.append("\r\n");
  return line;
}

uint32_t LogTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

bool AppendLogLine(const std::filesystem::path& path, std::string_view line) {
  // Append mode creates a missing log, never truncates, and puts every write
  // at the current end even when another process appends too.
  FileHandle file(std::fopen(path.c_str(), "ab"));
  if (!file) {
    const int error = errno;
    throw std::system_error(error, std::generic_category(),
                            "cannot open log file '" + path.string() + "'");
  }
  // An unbuffered stream hands the whole line to the system in one write.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  const size_t written = std::fwrite(line.data(), 1, line.size(), file.get());
  const bool closed = std::fclose(file.release()) == 0;
  return written == line.size() && closed;
}

bool WriteLogDateTime(const std::filesystem::path& path, std::string_view message) {
  return AppendLogLine(path, LogLine(LogStampDateTime(std::chrono::system_clock::now()), message));
}

bool WriteLogTick(const std::filesystem::path& path, std::string_view message) {
  return WriteLogTick(path, message, LogTickCount());
}

bool WriteLogTick(const std::filesystem::path& path, std::string_view message, uint32_t tick) {
  return AppendLogLine(path, LogLine(LogStampTick(tick), message));
}

bool WriteLogCounter(const std::filesystem::path& path, std::string_view message, int64_t stamp) {
  return AppendLogLine(path, LogLine(LogStampCounter(stamp), message));
}
