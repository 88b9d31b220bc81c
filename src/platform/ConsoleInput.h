// Lines an operator types (or a pipe brings) while the game runs: read only
// when the window's pump finds them waiting, so the game never waits.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ConsoleInput {
 public:
  virtual ~ConsoleInput() = default;
  // Watched by the window; readable means ReadLines has something.
  virtual int Descriptor() const = 0;
  // Reads what is waiting, without waiting for more, and returns the lines
  // completed so far (without their line ends).
  virtual std::vector<std::string> ReadLines() = 0;
  // True once the other end has closed (a pipe's writer, Ctrl+D).
  virtual bool Ended() const = 0;
};

// Null when the process has no console to read.
using ConsoleInputFactory = std::function<std::unique_ptr<ConsoleInput>()>;

}  // namespace platform
