// The per-player record: one for the local player and one for every peer that
// joins or has joined a host.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "world/ObjectU.h"

struct TNetObjCont {
  std::unique_ptr<TNetObjCont> Next;  // next entry while waiting in the join queue
  // The map owns a placed player; the reference empties when the map frees it.
  TObjektRef<TPlayer> Player;
  uint16_t ID = 0;  // slot ID = index in the slot table
  std::string Host = "127.0.0.1";
  int32_t Port = 1911;
  std::string LoginName;
  uint32_t NetSpeed = 4096;  // bytes per second for metered sends to this peer
  uint32_t BytesThisSecond = 0;
  uint32_t BytesLastSecond = 0;     // what the last full second sent (the console shows it)
  // A joining peer's transfer allowance, in 1/40 bytes: every 25 ms step
  // adds NetSpeed, so a second adds NetSpeed bytes; it holds at most one
  // second's worth.
  uint64_t JoinCredit = 0;
  std::array<uint8_t, 256> Keys{};  // key-action states: 0 released, 1 pressed
  uint8_t Silence = 0;              // network ticks without a sign of life
  TObjektBuffer ObjectQueue;        // objects still to send to a joining peer
  bool AllObjectsPending = false;
  bool ObjectsRequested = false;  // CLIENT_REQUEST_ALL heard: a repeat starts no new download
  int32_t PlayerCursor = -1;      // next existing player to send; -1 = not started

  // Host only. Where the entry's login stands; the ticket names its running
  // password check, so a late answer for a gone entry finds nobody.
  enum class TLoginStep : uint8_t { None, Checking, Accepted };
  TLoginStep LoginStep = TLoginStep::None;
  uint64_t LoginTicket = 0;
  bool Heard = false;               // spoke again after its CLIENT_JOIN
  uint8_t ChatLinesThisSecond = 0;  // CHAT and CHAT_RELAY since the last tick
};
