// A dedicated server's console: the operator types one command a line
// (status, say, kick, save, quit, help) and reads the answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/GameStateU.h"
#include "shell/HostSessionU.h"

class TServerConsole {
 public:
  struct Hooks {
    // One line of an answer, without its line end.
    std::function<void(const std::string& line)> print;
    // A clean stop, as SIGTERM would make it.
    std::function<void()> quit;
    std::function<int64_t()> uptimeSeconds;
  };

  // The answer to a command nobody knows, naming the ones there are.
  static constexpr const char* kCommandsText =
      "Commands: status, say TEXT, kick NAME|SLOT [REASON], save, quit, help";
  static constexpr const char* kDefaultKickReason = "by the operator";

  TServerConsole(TGameState& state, THostSession& host, Hooks hooks);

  // One line as typed; blank lines are ignored.
  void Execute(std::string_view line);

 private:
  void Status();
  void Say(std::string_view text);
  void Kick(std::string_view arguments);
  void Save();
  void Help();
  // The joined peer a kick names: its slot ID, or its name in any letter
  // case. kMaxClientSlots when there is none (a peer already leaving
  // counts as none).
  uint32_t FindPlayer(std::string_view nameOrSlot);
  void Print(const std::string& line) const;

  TGameState& state_;
  THostSession& host_;
  Hooks hooks_;
};
