// The host's once-a-second network tick: metered object and player
// transfers, silent queue entries' time-out and positions, pings and time-outs,
// postponed removals and every player's state for every peer.
#include "shell/HostSessionU.h"

#include <algorithm>
#include <cstring>

namespace {

// The cost the budget check charges for one SERVER_PLAYER: its header and a
// player record.
constexpr uint64_t kPlayerMessageCost =
    uint64_t{TPlayer::kRecordSize} + 259;  // 259 = header of SERVER_PLAYER

}  // namespace

void THostSession::NetworkTick() {
  const auto batch = network_.BatchSends();
  network_.RollCounters();
  limits_.Tick();
  PollLogins();
  // 1. Objects still owed to players who joined; a new second of chat.
  ForEachOccupied(state_, [&](TNetObjCont& record) {
    record.ChatLinesThisSecond = 0;
    if (record.ObjectQueue.IsEmpty()) return;
    FlushObjectQueue(record);
    record.BytesThisSecond = 0;
  });
  TimeOutSilentEntries();  // 2.
  SendQueuePositions();    // 3.
  // 4. The join transfers run every step (StepJoins).
  KeepAlive();           // 5.
  RunPendingRemovals();  // 6.
  // 7. Player states go out over the steps (Step).
  ForEachPeer([](TNetObjCont& peer) {
    peer.BytesLastSecond = peer.BytesThisSecond;  // what the console shows
    peer.BytesThisSecond = 0;
  });
  if (--secondsToSave_ <= 0) {
    secondsToSave_ = kSaveIntervalSeconds;
    SaveAllJoinedPlayers();
  }
}

void THostSession::FlushObjectQueue(TNetObjCont& record) {
  const uint64_t used = record.BytesThisSecond;
  uint64_t allowance = used < record.NetSpeed ? record.NetSpeed - used : 0;
  SendQueuedObjects(record, allowance);
}

void THostSession::SendQueuedObjects(TNetObjCont& record, uint64_t& allowance) {
  TObjektBuffer& queue = record.ObjectQueue;
  const size_t offset = TNetwork::RecordOffset(SERVER_OBJECT);
  while (!queue.IsEmpty() && queue.PeekCost() <= allowance) {
    const uint64_t cost = queue.PeekCost();
    // An object that left the world before its turn is skipped.
    const TObjekt* object = map_.ObjectByID(queue.Dequeue());
    if (object == nullptr) continue;
    int32_t position = static_cast<int32_t>(offset);
    if (!object->WriteRecord(network_.Buffer, position)) continue;
    allowance -= cost;
    PointAt(record);
    record.BytesThisSecond += network_.SendServerObject(static_cast<size_t>(position));
  }
}

bool THostSession::StillSendingTo(const TNetObjCont& entry) const {
  return !entry.ObjectQueue.IsEmpty() || entry.AllObjectsPending ||
         (entry.PlayerCursor >= 0 && entry.PlayerCursor < state_.SlotCount);
}

void THostSession::TimeOutSilentEntries() {
  // Every entry ages, not just the head: a peer that joined and went away
  // must not hold its place. Our waiting clients answer each position.
  const TNetObjCont* headBefore = state_.JoinQueue.get();
  std::unique_ptr<TNetObjCont>* link = &state_.JoinQueue;
  while (*link) {
    TNetObjCont& entry = **link;
    // A slow link is quiet because it is still downloading, not because
    // it has gone: silence counts only once the host owes it nothing.
    if (!StillSendingTo(entry) && entry.Silence < 255) ++entry.Silence;
    if (entry.Silence <= kSilenceLimit) {
      link = &entry.Next;
      continue;
    }
    // Waiting entries that never logged in go without a line, so a flood
    // of bare joins cannot flood the chat.
    if (link == &state_.JoinQueue || !entry.LoginName.empty()) {
      AddChatLine(services_, "SERVER",
                  "(" + std::to_string(entry.ID) + ")" + entry.LoginName + " timed out on connect",
                  kChatServerName, kChatNotice);
    }
    std::unique_ptr<TNetObjCont> gone = std::move(*link);
    *link = std::move(gone->Next);
    FreePlayer(*gone);
  }
  if (state_.JoinQueue && state_.JoinQueue.get() != headBefore) AcceptJoin(*state_.JoinQueue);
}

void THostSession::SendQueuePositions() {
  const int32_t length = QueueLength();
  int32_t number = 0;
  for (TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr; entry = entry->Next.get()) {
    ++number;
    if (number == 1) continue;
    PointAt(*entry);
    // One byte each on the wire; longer queues wrap.
    entry->BytesThisSecond +=
        network_.SendQueuePosition(static_cast<uint8_t>(length), static_cast<uint8_t>(number));
  }
}

void THostSession::Step() {
  const auto batch = network_.BatchSends();
  StepJoins();
  SendPlayerStates(stepInSecond_);
  stepInSecond_ = (stepInSecond_ + 1) % kStepsPerSecond;
}

void THostSession::StepJoins() {
  if (!state_.JoinQueue) return;
  for (TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr; entry = entry->Next.get()) {
    const uint64_t full = uint64_t{entry->NetSpeed} * kStepsPerSecond;
    entry->JoinCredit = std::min(entry->JoinCredit + entry->NetSpeed, full);
  }
  AdvanceJoins();
}

void THostSession::AdvanceJoins() {
  std::unique_ptr<TNetObjCont>* link = &state_.JoinQueue;
  while (*link) {
    TNetObjCont& entry = **link;
    if (!AdvanceJoin(entry)) {
      link = &entry.Next;
      continue;
    }
    // In the game now: out of the queue, into its slot. The link then holds
    // the entry that followed, which is invited and handled next.
    std::unique_ptr<TNetObjCont> joined = std::move(*link);
    *link = std::move(joined->Next);
    const uint16_t id = joined->ID;
    state_.ClientSlots[id] = std::move(joined);
    ++state_.SlotCount;
    if (*link) AcceptJoin(**link);
  }
}

bool THostSession::AdvanceJoin(TNetObjCont& entry) {
  const uint64_t granted = entry.JoinCredit / kStepsPerSecond;
  uint64_t allowance = granted;
  SendQueuedObjects(entry, allowance);
  if (entry.AllObjectsPending && entry.ObjectQueue.IsEmpty()) {
    PointAt(entry);
    entry.BytesThisSecond += network_.SendBare(SERVER_ALL_SENT);
    entry.AllObjectsPending = false;
  }

  if (entry.PlayerCursor >= 0 && entry.PlayerCursor < state_.SlotCount) {
    // The players already present, numbered by position among the occupied
    // slots; removals wait while a transfer runs, so the numbering holds.
    std::vector<TNetObjCont*> occupied;
    occupied.reserve(static_cast<size_t>(state_.SlotCount));
    ForEachOccupied(state_, [&](TNetObjCont& record) { occupied.push_back(&record); });
    const size_t headerEnd = TNetwork::RecordOffset(SERVER_PLAYER);
    while (entry.PlayerCursor < state_.SlotCount &&
           static_cast<size_t>(entry.PlayerCursor) < occupied.size() &&
           kPlayerMessageCost <= allowance) {
      const TNetObjCont& present = *occupied[static_cast<size_t>(entry.PlayerCursor)];
      ++entry.PlayerCursor;
      // A slot whose player file never loaded has nothing to send.
      const TPlayer* player = present.Player.Get();
      if (player == nullptr) continue;
      int32_t position = static_cast<int32_t>(headerEnd);
      if (!player->WriteRecord(network_.Buffer, position)) continue;
      allowance -= kPlayerMessageCost;
      PointAt(entry);
      entry.BytesThisSecond +=
          network_.SendServerPlayer(present.ID, present.Keys, static_cast<size_t>(position));
    }
  }

  bool entered = false;
  const TPlayer* own = entry.Player.Get();
  // A peer that never logged in has no player to bring into the game.
  if (entry.PlayerCursor >= 0 && entry.PlayerCursor >= state_.SlotCount && own != nullptr &&
      !state_.ClientSlots[entry.ID] && static_cast<uint64_t>(own->RecordSize) <= allowance) {
    const size_t headerEnd = TNetwork::RecordOffset(SERVER_NEW_PLAYER);
    int32_t position = static_cast<int32_t>(headerEnd);
    if (own->WriteRecord(network_.Buffer, position)) {
      allowance -= static_cast<uint64_t>(own->RecordSize);
      const auto recordEnd = static_cast<size_t>(position);
      ForEachPeer([&](TNetObjCont& peer) {
        PointAt(peer);
        peer.BytesThisSecond += network_.SendServerNewPlayer(entry.ID, recordEnd);
      });
      // The builders rewrite only the header, so the record is still in place.
      PointAt(entry);
      entry.BytesThisSecond += network_.SendServerNewPlayer(entry.ID, recordEnd);
      entry.BytesThisSecond += network_.SendBare(SERVER_JOIN_DONE);
      entered = true;
    }
  }
  entry.JoinCredit -= (granted - allowance) * kStepsPerSecond;
  entry.BytesThisSecond = 0;
  return entered;
}

void THostSession::KeepAlive() {
  ForEachPeer([&](TNetObjCont& peer) {
    if (peer.Silence > kSilenceLimit) {
      if (IsDisconnectPending(peer.ID)) return;
      AddChatLine(services_, "SERVER",
                  "(" + std::to_string(peer.ID) + ")" + SlotPlayerName(peer) + " timed out",
                  kChatServerName, kChatNotice);
      // Whatever it did until it fell silent is kept.
      SaveJoinedPlayer(peer.ID);
      QueueDisconnect(peer.ID);
      return;
    }
    PointAt(peer);
    peer.BytesThisSecond += network_.SendBare(SERVER_PING);
    ++peer.Silence;
  });
}

void THostSession::RunPendingRemovals() {
  if (!state_.PendingDisconnects || PlayerTransferRunning()) return;
  std::vector<uint16_t> ids;
  for (std::unique_ptr<TPendingDisconnect> node = std::move(state_.PendingDisconnects); node;
       node = std::move(node->Next)) {
    ids.push_back(node->ID);
  }
  for (const uint16_t id : ids) {
    RemovePlayer(id);
    ForEachPeer([&](TNetObjCont& peer) {
      PointAt(peer);
      peer.BytesThisSecond += network_.SendSlotMessage(CLIENT_DISCONNECT, id);
    });
  }
}

void THostSession::SendPlayerStates(uint64_t group) {
  statePeers_.clear();
  ForEachPeer([&](TNetObjCont& peer) {
    if (peer.ID % kStepsPerSecond == group) statePeers_.push_back(&peer);
  });
  if (statePeers_.empty()) return;
  // Every record is written once a step and copied for each peer.
  constexpr size_t kRecord = TPlayer::kRecordSize;
  stateRecords_.clear();
  stateSlots_.clear();
  ForEachOccupied(state_, [&](TNetObjCont& record) {
    const TPlayer* player = record.Player.Get();
    if (player == nullptr) return;
    const size_t start = stateRecords_.size();
    stateRecords_.resize(start + kRecord);
    int32_t position = 0;
    if (!player->WriteRecord(std::span<uint8_t>(stateRecords_).subspan(start), position) ||
        position != static_cast<int32_t>(kRecord)) {
      stateRecords_.resize(start);
      return;
    }
    stateSlots_.push_back(record.ID);
  });
  const uint32_t dayTime = DayTime();
  const size_t headerEnd = TNetwork::RecordOffset(SERVER_PLAYER_STATE);
  for (TNetObjCont* peer : statePeers_) {
    PointAt(*peer);
    for (size_t i = 0; i < stateSlots_.size(); ++i) {
      std::memcpy(network_.Buffer.data() + headerEnd, stateRecords_.data() + i * kRecord, kRecord);
      peer->BytesThisSecond +=
          network_.SendServerPlayerState(stateSlots_[i], dayTime, headerEnd + kRecord);
    }
  }
}
