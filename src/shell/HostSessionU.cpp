// The host's datagram dispatch, the messages of joined players (keys, chat,
// leaving, keep-alive), status queries, and the slot and queue book-keeping.
#include "shell/HostSessionU.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "render/ChatManagerU.h"

THostSession::THostSession(TGameState& state, TNetwork& network, TMap& map, TNetServices services)
    : state_(state),
      network_(network),
      map_(map),
      services_(std::move(services)),
      limits_(state.Options.LoginLimits) {}

void THostSession::HandleDatagram(size_t length, const std::string& host, uint16_t port) {
  if (length < 1 || length > TNetwork::kBufferSize) return;
  const TDatagram data(network_.Buffer.data(), length);
  // A relay is one datagram for every peer.
  const auto batch = network_.BatchSends();
  try {
    switch (data[0]) {
      case CLIENT_JOIN:
        HandleJoin(host, port);
        break;
      case CLIENT_LOGIN:
        HandleLogin(data, host, port);
        break;
      case CLIENT_MAXDOWN:
        HandleMaxDown(data, host, port);
        break;
      case CLIENT_REQUEST_ALL:
        HandleRequestAll(data, host, port);
        break;
      case CLIENT_REQUEST_PLAYERS:
        HandleRequestPlayers(data, host, port);
        break;
      case KEY_UP:
      case KEY_DOWN:
        HandleKey(data, host, port);
        break;
      case CHAT:
        HandleChat(data, host, port);
        break;
      case CHAT_RELAY:
        HandleChatRelay(data, host, port);
        break;
      case CLIENT_DISCONNECT:
        HandleDisconnect(data, host, port);
        break;
      case CLIENT_NOMAP:
        HandleNoMap(data, host, port);
        break;
      case CLIENT_ALIVE:
        HandleAlive(data, host, port);
        break;
      case SERVER_QUERY:
        HandleQuery(host, port);
        break;
      default:
        // CHAT_IGNORED and every message of the client side.
        break;
    }
  } catch (const std::exception& error) {
    // A player file that cannot be read or written ends the handling of
    // this one message; the session goes on.
    LogNetError(services_, std::string("Datagram from ") + host + ":" + std::to_string(port) +
                               " not handled: " + error.what());
  }
}

// --- Trust ---

bool THostSession::IsLocalSlot(uint32_t id) const {
  return !state_.DedicatedMode && id == state_.LocalSlot;
}

TNetObjCont* THostSession::TrustedQueued(uint32_t id, const std::string& host,
                                         uint16_t port) const {
  TNetObjCont* entry = FindQueued(id);
  if (entry == nullptr || !SameEndpoint(host, port, entry->Host, entry->Port)) return nullptr;
  return entry;
}

TNetObjCont* THostSession::TrustedSlot(uint32_t id, const std::string& host, uint16_t port) {
  // The local player's changes never come over the network, so a datagram
  // naming its slot is someone pretending.
  if (IsLocalSlot(id)) return nullptr;
  TNetObjCont* record = OccupiedSlot(state_, id);
  if (record == nullptr || !SameEndpoint(host, port, record->Host, record->Port)) return nullptr;
  return record;
}

// --- Joined players ---

void THostSession::HandleKey(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* record = TrustedSlot(WireU16(data, 1), host, port);
  if (record == nullptr) return;
  record->Keys[data[3]] = data[0] == KEY_DOWN ? 1 : 0;
  // Longer datagrams carry nothing a key change needs.
  Relay(4);
}

void THostSession::HandleChat(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* record = TrustedSlot(WireU16(data, 1), host, port);
  if (record == nullptr) return;
  // Past the second's allowance lines are dropped unseen.
  if (record->ChatLinesThisSecond >= kChatLinesPerSecond) return;
  ++record->ChatLinesThisSecond;
  const std::string text = CleanChat(WireText(data, 3));
  AddChatLine(services_, SlotPlayerName(*record), text, kChatPlayerName, kChatPlayerText);
  // The relay carries the text as shown here, not the bytes that came.
  const uint16_t id = record->ID;
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    peer.BytesThisSecond += network_.SendChat(id, text);
  });
}

std::string THostSession::CleanChat(std::string_view text) {
  return PrintableText(text, kChatTextLimit);
}

void THostSession::HandleChatRelay(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* record = TrustedSlot(WireU16(data, 1), host, port);
  if (record == nullptr) return;
  // Relayed blind, so it shares the chat allowance and length.
  if (record->ChatLinesThisSecond >= kChatLinesPerSecond) return;
  ++record->ChatLinesThisSecond;
  Relay(std::min(data.size(), 3 + kChatTextLimit));
}

void THostSession::HandleNoMap(TDatagram data, const std::string& host, uint16_t port) {
  // A peer that cannot load the map gives up its place now rather than
  // holding the queue until it times out; from a player it means nothing.
  if (TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port)) DropQueued(*entry);
}

void THostSession::HandleDisconnect(TDatagram data, const std::string& host, uint16_t port) {
  const uint16_t id = WireU16(data, 1);
  // A peer that leaves while it waits takes its queue entry along.
  if (TNetObjCont* entry = TrustedQueued(id, host, port)) {
    DropQueued(*entry);
    return;
  }
  TNetObjCont* record = TrustedSlot(id, host, port);
  if (record == nullptr) return;
  SaveJoinedPlayer(id);
  if (PlayerTransferRunning()) {
    // A transfer walks the slots by position; removing one now would shift it.
    QueueDisconnect(id);
    return;
  }
  RemovePlayer(id);
  Relay(data.size());
}

void THostSession::HandleAlive(TDatagram data, const std::string& host, uint16_t port) {
  if (TNetObjCont* record = TrustedSlot(WireU16(data, 1), host, port)) {
    record->Silence = 0;
    return;
  }
  // A waiting client has not been told its ID, so its entry is known by
  // its address and port.
  if (TNetObjCont* entry = QueuedFrom(host, port)) {
    entry->Silence = 0;
    entry->Heard = true;
  }
}

void THostSession::HandleQuery(const std::string& host, uint16_t port) {
  const auto players = static_cast<uint16_t>(state_.SlotCount + LiveQueueLength());
  PointAt(host, port);
  network_.SendServerInfo(players, state_.MaxPlayers, MapName());
}

void THostSession::Relay(size_t length) {
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    network_.SendBuffer(length);
    peer.BytesThisSecond += static_cast<uint32_t>(length);
  });
}

// --- Sends of the host's own ---

void THostSession::AnnounceObject(const TObjekt& object, uint32_t dayTime) {
  const size_t offset = TNetwork::RecordOffset(SERVER_OBJECT_CREATED);
  ForEachPeer([&](TNetObjCont& peer) {
    int32_t position = static_cast<int32_t>(offset);
    if (!object.WriteRecord(network_.Buffer, position)) return;
    PointAt(peer);
    peer.BytesThisSecond += network_.SendServerObjectCreated(
        static_cast<uint32_t>(object.ID), dayTime, static_cast<size_t>(position));
  });
}

void THostSession::SendServerClosed() {
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    network_.SendBare(SERVER_CLOSED);
  });
}

void THostSession::SendKeyToPeers(uint8_t action, bool pressed) {
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    peer.BytesThisSecond += network_.SendKey(pressed, state_.LocalSlot, action);
  });
}

void THostSession::SendChatToPeers(std::string_view text) {
  ForEachPeer([&](TNetObjCont& peer) {
    PointAt(peer);
    peer.BytesThisSecond += network_.SendChat(state_.LocalSlot, text);
  });
}

void THostSession::PointAt(const TNetObjCont& record) {
  network_.SetRemote(record.Host, record.Port);
}

void THostSession::PointAt(const std::string& host, uint16_t port) {
  network_.SetRemote(host, port);
}

uint32_t THostSession::DayTime() const {
  return services_.dayTime ? services_.dayTime() : 0;
}

std::string THostSession::MapName() const {
  return services_.mapName ? services_.mapName() : std::string();
}

uint32_t THostSession::EffectiveMaxPlayers() const {
  return std::min<uint32_t>(state_.MaxPlayers, kMaxClientSlots);
}

// --- Queue and slots ---

int32_t THostSession::QueueLength() const {
  int32_t count = 0;
  for (const TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr;
       entry = entry->Next.get()) {
    ++count;
  }
  return count;
}

int32_t THostSession::LiveQueueLength() const {
  int32_t count = 0;
  for (const TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr;
       entry = entry->Next.get()) {
    if (entry->Heard) ++count;
  }
  return count;
}

bool THostSession::PlayerTransferRunning() const {
  for (const TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr;
       entry = entry->Next.get()) {
    if (entry->PlayerCursor >= 0) return true;
  }
  return false;
}

TNetObjCont* THostSession::QueuedFrom(const std::string& host, uint16_t port) const {
  for (TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr; entry = entry->Next.get()) {
    if (SameEndpoint(host, port, entry->Host, entry->Port)) return entry;
  }
  return nullptr;
}

int32_t THostSession::QueuedFromAddress(const std::string& host) const {
  int32_t count = 0;
  for (const TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr;
       entry = entry->Next.get()) {
    if (SameEndpoint(host, 0, entry->Host, 0)) ++count;
  }
  return count;
}

TNetObjCont* THostSession::FindQueued(uint32_t id) const {
  for (TNetObjCont* entry = state_.JoinQueue.get(); entry != nullptr; entry = entry->Next.get()) {
    if (entry->ID == id) return entry;
  }
  return nullptr;
}

std::unique_ptr<TNetObjCont> THostSession::UnlinkQueuedSlot(uint32_t id) {
  std::unique_ptr<TNetObjCont>* link = &state_.JoinQueue;
  while (*link && (*link)->ID != id) link = &(*link)->Next;
  if (!*link) return nullptr;
  std::unique_ptr<TNetObjCont> entry = std::move(*link);
  *link = std::move(entry->Next);
  return entry;
}

void THostSession::RemoveQueuedSlot(uint32_t id) {
  std::unique_ptr<TNetObjCont> entry = UnlinkQueuedSlot(id);
  if (entry) FreePlayer(*entry);
}

void THostSession::QueueDisconnect(uint32_t id) {
  std::unique_ptr<TPendingDisconnect>* link = &state_.PendingDisconnects;
  while (*link) {
    if ((*link)->ID == id) return;
    link = &(*link)->Next;
  }
  *link = std::make_unique<TPendingDisconnect>();
  (*link)->ID = static_cast<uint16_t>(id);
}

bool THostSession::IsDisconnectPending(uint32_t id) const {
  for (const TPendingDisconnect* node = state_.PendingDisconnects.get(); node != nullptr;
       node = node->Next.get()) {
    if (node->ID == id) return true;
  }
  return false;
}

void THostSession::RemovePlayer(uint32_t id) {
  TNetObjCont* record = OccupiedSlot(state_, id);
  if (record == nullptr) return;
  AddChatLine(services_, "SERVER", SlotPlayerName(*record) + " disconnected.", kChatServerName,
              kChatNotice);
  FreePlayer(*record);
  state_.ClientSlots[id].reset();
  --state_.SlotCount;
  // A postponed removal of this slot must not later hit whoever gets the
  // slot ID next.
  std::unique_ptr<TPendingDisconnect>* link = &state_.PendingDisconnects;
  while (*link) {
    if ((*link)->ID == id) {
      *link = std::move((*link)->Next);
    } else {
      link = &(*link)->Next;
    }
  }
}

void THostSession::FreePlayer(TNetObjCont& record) {
  if (TPlayer* player = record.Player.Get()) {
    // Removing hands the map's ownership back; dropping it frees the player.
    std::unique_ptr<TObjekt> owned = map_.Remove(*player);
    record.Player.Reset();
  }
}
