#include "platform/posix/PosixConsoleInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::unique_ptr<PosixConsoleInput> PosixConsoleInput::OpenStandardInput() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return nullptr;
  const bool usable = isatty(STDIN_FILENO) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
  if (!usable) return nullptr;
  return std::make_unique<PosixConsoleInput>(STDIN_FILENO);
}

std::vector<std::string> PosixConsoleInput::ReadLines() {
  std::vector<std::string> lines;
  if (ended_) return lines;
  // One read: the pump calls only when the descriptor is readable, so this
  // returns at once, and a flood is taken a buffer at a time between steps.
  char buffer[4096];
  ssize_t count = 0;
  do {
    count = read(descriptor_, buffer, sizeof buffer);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return lines;  // EAGAIN and the like: nothing now
  if (count == 0) {
    // A last line without its line end still counts.
    if (!partial_.empty() && !cutting_) lines.push_back(partial_);
    partial_.clear();
    ended_ = true;
    return lines;
  }
  for (ssize_t i = 0; i < count; ++i) {
    const char c = buffer[i];
    if (c == '\n') {
      if (!cutting_) {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines.push_back(std::move(partial_));
      }
      partial_.clear();
      cutting_ = false;
    } else if (cutting_) {
      continue;
    } else if (partial_.size() < kMaxLineLength) {
      partial_.push_back(c);
    } else {
      // Too long: what is kept so far becomes the line.
      lines.push_back(std::move(partial_));
      partial_.clear();
      cutting_ = true;
    }
  }
  return lines;
}

}  // namespace platform
