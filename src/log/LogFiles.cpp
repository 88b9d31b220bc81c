#include "log/LogFiles.h"

#include <chrono>
#include <exception>
#include <utility>

#include "log/WriteLogU.h"

TLogFiles::TLogFiles(std::filesystem::path folder, std::FILE* lastResort)
    : folder_(std::move(folder)), lastResort_(lastResort) {}

void TLogFiles::Chat(std::string_view line, int64_t stamp) {
  std::lock_guard lock(mutex_);
  Append(kChatLog, LogLine(LogStampCounter(stamp), line));
  Echo("", line);
}

void TLogFiles::Net(std::string_view text) {
  std::lock_guard lock(mutex_);
  Append(kNetLog, LogLine(LogStampTick(LogTickCount()), text));
}

void TLogFiles::Error(std::string_view message) {
  std::lock_guard lock(mutex_);
  Append(kErrorLog, LogLine(LogStampDateTime(std::chrono::system_clock::now()), message));
  Echo("error: ", message);
}

void TLogFiles::EchoTo(std::FILE* stream) {
  std::lock_guard lock(mutex_);
  echo_ = stream;
}

bool TLogFiles::Append(Log log, const std::string& line) {
  const std::filesystem::path path = folder_ / kFileNames[log];
  std::string failure;
  try {
    if (AppendLogLine(path, line)) return true;
    failure = "cannot write log file '" + path.string() + "': short write";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Every line is tried again, so a log that comes back is used again; only
  // the first failure is told, so a broken log cannot flood the other one.
  if (reported_[log]) return false;
  reported_[log] = true;
  const std::string report = failure + "; the game goes on without this log";
  if (log != kErrorLog &&
      Append(kErrorLog, LogLine(LogStampDateTime(std::chrono::system_clock::now()), report))) {
    return false;
  }
  if (lastResort_ != nullptr) {
    std::fprintf(lastResort_, "%s\n", report.c_str());
    std::fflush(lastResort_);
  }
  return false;
}

void TLogFiles::Echo(std::string_view prefix, std::string_view text) {
  if (echo_ == nullptr) return;
  std::string line = LogStampDateTime(std::chrono::system_clock::now());
  line.append(" | ").append(prefix);
  // Player text reaches an operator's terminal here: no byte of it may
  // start a new line or an escape sequence.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    line.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), echo_);
  std::fflush(echo_);
}
