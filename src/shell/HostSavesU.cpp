// Saves of the players in the game: on leaving, on a time-out, every minute
// and at shutdown. The record is taken on the game's thread, where the world
// does not change under it; the file is written in the background.
#include <utility>

#include "content/PlayerFilesU.h"
#include "shell/HostSessionU.h"

bool THostSession::SaveJoinedPlayer(uint32_t slot) {
  if (IsLocalSlot(slot)) return false;
  const TNetObjCont* record = OccupiedSlot(state_, slot);
  if (record == nullptr) return false;
  const TPlayer* player = record->Player.Get();
  if (player == nullptr) {
    // An empty file would destroy the account; the old file is the better one.
    LogNetError(services_, "Player file " +
                               PlayerFilePath(state_.Folders.data, record->LoginName).string() +
                               " not saved: slot " + std::to_string(slot) + " has no player");
    return false;
  }
  if (record->LoginName.empty() || !IsUsableFileName(record->LoginName)) {
    LogNetError(services_,
                "Player of slot " + std::to_string(slot) + " not saved: no usable login name");
    return false;
  }
  if (!services_.writePlayerFileLater) return false;
  services_.writePlayerFileLater(PlayerFilePath(state_.Folders.data, record->LoginName),
                                 PlayerFileBytes(*player));
  return true;
}

int32_t THostSession::SaveAllJoinedPlayers() {
  int32_t saved = 0;
  ForEachPeer([&](TNetObjCont& peer) {
    if (SaveJoinedPlayer(peer.ID)) ++saved;
  });
  return saved;
}
