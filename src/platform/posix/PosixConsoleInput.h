// The console on a file descriptor: standard input when it is a terminal, a
// pipe or a socket.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConsoleInput.h"

namespace platform {

class PosixConsoleInput final : public ConsoleInput {
 public:
  // A longer line is cut here; the rest of it, up to its line end, is dropped.
  static constexpr size_t kMaxLineLength = 4096;

  // Standard input, or null when it is none of a terminal, a pipe or a
  // socket (/dev/null under a service manager, a regular file).
  static std::unique_ptr<PosixConsoleInput> OpenStandardInput();
  // The descriptor is not owned.
  explicit PosixConsoleInput(int descriptor) : descriptor_(descriptor) {}

  int Descriptor() const override { return descriptor_; }
  std::vector<std::string> ReadLines() override;
  bool Ended() const override { return ended_; }

 private:
  int descriptor_;
  std::string partial_;
  bool cutting_ = false;  // dropping the rest of an over-long line
  bool ended_ = false;
};

}  // namespace platform
