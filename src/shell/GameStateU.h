// The state every part of the game shell and the network code shares. One
// object, owned by the main form; nothing here is global.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Paths.h"
#include "shell/CommandLineU.h"
#include "shell/NetObjContU.h"

class TLogFiles;

struct TPendingDisconnect {
  std::unique_ptr<TPendingDisconnect> Next;
  uint16_t ID = 0;
};

struct TGameState {
  // Content is read from Folders.content (the user's copies in
  // Folders.data first); whatever changes is written to Folders.data.
  platform::GameFolders Folders;
  // The chat, net and error logs; the main form owns them.
  TLogFiles* Logs = nullptr;
  bool NetMode = false;
  bool ServerMode = false;
  bool DedicatedMode = false;
  bool NetLogEnabled = false;
  bool EditMode = false;
  std::string UserName;
  std::string UserPassword;
  uint16_t MaxPlayers = kMaxClientSlots;
  uint16_t LocalSlot = 0;
  std::array<std::unique_ptr<TNetObjCont>, kMaxClientSlots> ClientSlots{};
  int32_t SlotCount = 0;
  std::unique_ptr<TNetObjCont> JoinQueue;
  std::unique_ptr<TPendingDisconnect> PendingDisconnects;
  std::array<uint8_t, 256> KeyActionTable{};
  int64_t StartTicks = 0;
  int64_t TicksPerSecond = 0;
  int64_t TicksPerStep = 0;
  int64_t RenderGapTicks = 0;
  bool LoopRunning = false;
  bool QuitRequested = false;

  // Local options that only the startup reads.
  TStartOptions Options;

  // Copies the command line's choices into the shared fields.
  void ApplyOptions(const TStartOptions& options);
};
