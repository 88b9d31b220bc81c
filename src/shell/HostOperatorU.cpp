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
