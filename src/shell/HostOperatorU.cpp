// What a dedicated server's operator can do to the game: speak to everyone,
// remove a player, save the players' files.
#include "shell/HostSessionU.h"

#include <exception>

namespace {

constexpr const char* kKickedPrefix = "Kicked: ";

}  // namespace

void THostSession::SayToEveryone(std::string_view text) {
  AddChatLine(services_, "SERVER", std::string(text), kChatServerName, kChatNotice);
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    peer.BytesThisSecond += network_.SendChat(kServerChatSlot, text);
  });
}

bool THostSession::KickPlayer(uint32_t slot, const std::string& reason) {
  TNetObjCont* record = IsLocalSlot(slot) ? nullptr : OccupiedSlot(state_, slot);
  if (record == nullptr) return false;
  // The file first: a failed save is reported and the kick goes on, since
  // the operator wants the player gone either way.
  SaveJoinedPlayer(slot);
  PointAt(*record);
  network_.SendTextMessage(DENY_JOIN, kKickedPrefix + reason);
  if (!IsDisconnectPending(slot)) RemoveKicked(static_cast<uint16_t>(slot));
  return true;
}

void THostSession::RemoveKicked(uint16_t id) {
  if (state_.JoinQueue) {
    QueueDisconnect(id);
    return;
  }
  RemovePlayer(id);
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    peer.BytesThisSecond += network_.SendSlotMessage(CLIENT_DISCONNECT, id);
  });
}

bool THostSession::SaveJoinedPlayer(uint32_t slot) {
  TNetObjCont* record = IsLocalSlot(slot) ? nullptr : OccupiedSlot(state_, slot);
  if (record == nullptr || record->Player.Get() == nullptr) return false;
  try {
    SavePlayerOf(*record, PlayerFilePath(state_.Folders.data, record->LoginName));
  } catch (const std::exception& error) {
    LogNetError(services_, "Player " + record->LoginName + " not saved: " + error.what());
    return false;
  }
  return true;
}

int32_t THostSession::SaveAllJoinedPlayers() {
  std::vector<uint16_t> slots;
  ForEachPeer([&](TNetObjCont& peer) { slots.push_back(peer.ID); });
  int32_t saved = 0;
  for (const uint16_t slot : slots) saved += SaveJoinedPlayer(slot) ? 1 : 0;
  return saved;
}
