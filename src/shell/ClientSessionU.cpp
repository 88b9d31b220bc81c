// The client's handling of every host message, and its sends.
#include "shell/ClientSessionU.h"

#include <exception>
#include <utility>

#include "render/ChatManagerU.h"
#include "world/ObjectRecords.h"
#include "world/ObjektCore.h"

namespace {

constexpr uint32_t kDayLength = 86400;
// A map name shown in a message is cut to this length.
constexpr size_t kShownMapName = 64;

// Widgets live on the screen, never in the map.
bool IsWidgetClass(uint16_t code) {
  return code == kInventoryCode || code == kInterfaceObjektCode || code == kButtonCode ||
         code == kStatusBarCode;
}

}  // namespace

TClientSession::TClientSession(TGameState& state, TNetwork& network, TMap& map,
                               TNetServices services)
    : state_(state), network_(network), map_(map), services_(std::move(services)) {}

uint32_t TClientSession::Connect(const std::string& host, int32_t port) {
  host_ = host;
  port_ = port;
  connected_ = true;
  step_ = TJoinStep::Join;
  heardAt_ = stepSentAt_ = Now();
  return network_.Connect(host, port);
}

void TClientSession::NetworkTick() {
  network_.RollCounters();
}

int64_t TClientSession::Now() const {
  return services_.now ? services_.now() : 0;
}

void TClientSession::Watch() {
  if (!connected_ || step_ == TJoinStep::Ended) return;
  const int64_t now = Now();
  if (now - heardAt_ >= kSilenceMicroseconds) {
    End(kConnectionLostText);
    return;
  }
  if (step_ != TJoinStep::InGame && now - stepSentAt_ >= kRepeatMicroseconds) SendStep();
}

void TClientSession::EnterStep(TJoinStep step) {
  step_ = step;
  SendStep();
}

void TClientSession::StepProgressed() {
  stepSentAt_ = Now();
}

void TClientSession::SendStep() {
  stepSentAt_ = Now();
  switch (step_) {
    case TJoinStep::Join:
      network_.SendBare(CLIENT_JOIN);
      break;
    case TJoinStep::Login:
      network_.SendClientLogin(state_.LocalSlot, state_.UserName, state_.UserPassword);
      break;
    case TJoinStep::MaxDown:
      network_.SendClientMaxDown(state_.LocalSlot, static_cast<uint32_t>(network_.MaxDown));
      break;
    case TJoinStep::RequestAll:
      SendToHost(CLIENT_REQUEST_ALL);
      break;
    case TJoinStep::RequestPlayers:
      SendToHost(CLIENT_REQUEST_PLAYERS);
      break;
    case TJoinStep::InGame:
    case TJoinStep::Ended:
      break;
  }
}

void TClientSession::End(const std::string& text) {
  step_ = TJoinStep::Ended;
  if (services_.showMessageBox) services_.showMessageBox(text);
  state_.QuitRequested = true;
}

void TClientSession::SendToHost(TMessageType type) {
  network_.SendSlotMessage(type, state_.LocalSlot);
}

void TClientSession::SendKey(uint8_t action, bool pressed) {
  network_.SendKey(pressed, state_.LocalSlot, action);
}

void TClientSession::SendChat(std::string_view text) {
  network_.SendChat(state_.LocalSlot, text);
}

void TClientSession::SendDisconnect() {
  SendToHost(CLIENT_DISCONNECT);
}

void TClientSession::HandleDatagram(size_t length, const std::string& host, uint16_t port) {
  if (!connected_ || length < 1 || length > TNetwork::kBufferSize) return;
  if (!SameEndpoint(host, port, host_, port_)) return;
  // Once ended, the game is closing and hears nothing more.
  if (step_ == TJoinStep::Ended) return;
  heardAt_ = Now();
  const TDatagram data(network_.Buffer.data(), length);
  try {
    switch (data[0]) {
      case KEY_UP:
      case KEY_DOWN:
        HandleKey(data);
        break;
      case SERVER_JOIN_ACCEPT:
        HandleJoinAccept(data);
        break;
      case SERVER_LOGIN_ACCEPT:
        // A late copy of an earlier answer is ignored.
        if (step_ == TJoinStep::Login) EnterStep(TJoinStep::MaxDown);
        break;
      case SERVER_MAPNAME:
        HandleMapName(data);
        break;
      case SERVER_OBJECT:
        HandleObject(data);
        if (step_ == TJoinStep::RequestAll) StepProgressed();
        break;
      case SERVER_ALL_SENT:
        if (step_ == TJoinStep::RequestAll) EnterStep(TJoinStep::RequestPlayers);
        break;
      case SERVER_DAYTIME:
        HandleDayTime(data);
        if (step_ == TJoinStep::RequestPlayers) StepProgressed();
        break;
      case SERVER_PLAYER:
        HandlePlayer(data, false);
        if (step_ == TJoinStep::RequestPlayers) StepProgressed();
        break;
      case SERVER_NEW_PLAYER:
        HandlePlayer(data, true);
        break;
      case DENY_JOIN:
        HandleDeny(data, "DENY_JOIN: ");
        break;
      case DENY_LOGIN:
        HandleDeny(data, "DENY_LOGIN: ");
        break;
      case SERVER_QUEUE_POSITION:
        HandleQueuePosition(data);
        // Waiting in the queue: asking to join again would only queue again.
        if (step_ == TJoinStep::Join) StepProgressed();
        break;
      case CHAT:
        HandleChat(data);
        break;
      case CLIENT_DISCONNECT:
        HandleDisconnect(data);
        break;
      case SERVER_CLOSED:
        AddChatLine(services_, "SERVER", "Server closed... disconnected.", kChatServerName,
                    kChatNotice);
        break;
      case SERVER_PING:
        SendToHost(CLIENT_ALIVE);
        break;
      case SERVER_PLAYER_MOVE:
        HandlePlayerMove(data);
        break;
      case SERVER_PLAYER_STATE:
        HandlePlayerState(data);
        break;
      case SERVER_OBJECT_CREATED:
        HandleObjectCreated(data);
        break;
      case SERVER_JOIN_DONE:
        // Our own player may still be on its way; the state brings it if not.
        if (step_ == TJoinStep::RequestPlayers) step_ = TJoinStep::InGame;
        break;
      default:
        // CHAT_RELAY, CHAT_IGNORED and the host's messages.
        break;
    }
  } catch (const std::exception& error) {
    LogNetError(services_, std::string("Datagram from the host not handled: ") + error.what());
  }
}

void TClientSession::HandleKey(TDatagram data) {
  TNetObjCont* record = OccupiedSlot(state_, WireU16(data, 1));
  if (record != nullptr) record->Keys[data[3]] = data[0] == KEY_DOWN ? 1 : 0;
}

void TClientSession::HandleJoinAccept(TDatagram data) {
  // An accept for a repeated join is answered like the first; after the
  // login it is a late copy.
  if (step_ != TJoinStep::Join && step_ != TJoinStep::Login) return;
  const uint16_t id = WireU16(data, 1);
  // A slot ID past the table could never be ours.
  if (id >= kMaxClientSlots) return;
  state_.LocalSlot = id;
  EnterStep(TJoinStep::Login);
}

void TClientSession::HandleMapName(TDatagram data) {
  // A late copy must not load the map a second time.
  if (step_ != TJoinStep::MaxDown) return;
  const std::string name = WireTextToZero(data, 1);
  bool loaded = false;
  // A name that could lead out of the maps folder counts as a missing map.
  if (IsUsableFileName(name) && services_.loadMap) {
    try {
      loaded = services_.loadMap(name);
    } catch (const std::exception& error) {
      LogNetError(services_, "Map " + name + " did not load: " + error.what());
    }
  }
  if (loaded) {
    EnterStep(TJoinStep::RequestAll);
    return;
  }
  SendToHost(CLIENT_NOMAP);
  End("The server's map could not be loaded: " + name.substr(0, kShownMapName));
}

std::unique_ptr<TObjekt> TClientSession::ReadWorldObject(TDatagram data, size_t codeOffset) {
  const uint16_t code = WireU16(data, codeOffset);
  const TObjektClass* objektClass = ClassForCode(code);
  if (objektClass == nullptr || IsWidgetClass(code)) return nullptr;
  std::unique_ptr<TObjekt> object = objektClass->Create();
  // A player reads its own class code; every other class starts after it.
  int32_t position = static_cast<int32_t>(code == kPlayerCode ? codeOffset : codeOffset + 2);
  if (!object->ReadRecord(data, position)) return nullptr;
  if (!map_.CellInside(object->CellX, object->CellY)) return nullptr;
  return object;
}

std::unique_ptr<TPlayer> TClientSession::ReadPlayer(TDatagram data, size_t recordOffset) {
  auto player = std::make_unique<TPlayer>();
  int32_t position = static_cast<int32_t>(recordOffset);
  if (!player->ReadRecord(data, position)) return nullptr;
  if (!map_.CellInside(player->CellX, player->CellY)) return nullptr;
  return player;
}

void TClientSession::HandleObject(TDatagram data) {
  std::unique_ptr<TObjekt> object = ReadWorldObject(data, 1);
  // Records carry no ID: the object is the client's alone.
  if (object) map_.Insert(object);
}

void TClientSession::HandleDayTime(TDatagram data) {
  if (services_.setDayTime) services_.setDayTime(WireU32(data, 1) % kDayLength);
}

void TClientSession::HandlePlayer(TDatagram data, bool arrival) {
  const uint16_t id = WireU16(data, 1);
  if (id >= kMaxClientSlots) return;
  const size_t recordOffset = TNetwork::RecordOffset(arrival ? SERVER_NEW_PLAYER : SERVER_PLAYER);
  // A record the map cannot take leaves the slot as it was.
  std::unique_ptr<TPlayer> player = ReadPlayer(data, recordOffset);
  if (!player) return;
  const std::string name = player->NameText();
  TNetObjCont& record = FillSlot(id, std::move(player));
  if (!arrival) {
    for (size_t i = 0; i < record.Keys.size(); ++i) record.Keys[i] = data[3 + i] == 255 ? 1 : 0;
  }
  if (arrival) {
    AddChatLine(services_, "SERVER", name + " connected.", kChatServerName, kChatArrival);
  }
}

TNetObjCont& TClientSession::FillSlot(uint16_t id, std::unique_ptr<TPlayer> player) {
  if (state_.ClientSlots[id]) RemoveSlot(id, false);
  auto record = std::make_unique<TNetObjCont>();
  record->ID = id;
  TPlayer& placed = *player;
  std::unique_ptr<TObjekt> object = std::move(player);
  if (map_.Insert(object)) record->Player = &placed;
  TNetObjCont& filled = *record;
  state_.ClientSlots[id] = std::move(record);
  ++state_.SlotCount;

  // The joining client's own player arrives as SERVER_NEW_PLAYER, or as a
  // state when that was lost, so its widgets are attached for any message.
  if (id == state_.LocalSlot && filled.Player) {
    if (services_.attachPlayerHud) services_.attachPlayerHud(placed);
    if (step_ == TJoinStep::RequestPlayers) step_ = TJoinStep::InGame;
  }
  return filled;
}

void TClientSession::RemoveSlot(uint32_t id, bool announce) {
  TNetObjCont* record = OccupiedSlot(state_, id);
  if (record == nullptr) return;
  if (announce) {
    AddChatLine(services_, "SERVER", SlotPlayerName(*record) + " disconnected.", kChatServerName,
                kChatNotice);
  }
  if (TPlayer* player = record->Player.Get()) {
    if (id == state_.LocalSlot && services_.detachPlayerHud) services_.detachPlayerHud(*player);
    std::unique_ptr<TObjekt> owned = map_.Remove(*player);
  }
  state_.ClientSlots[id].reset();
  --state_.SlotCount;
}

void TClientSession::HandleDeny(TDatagram data, const char* prefix) {
  const std::string text = prefix + PrintableText(WireText(data, 1));
  if (services_.showMessageBox) services_.showMessageBox(text);
  state_.QuitRequested = true;
}

void TClientSession::HandleQueuePosition(TDatagram data) {
  AddChatLine(services_, "SERVER",
              "Entered JoinQueue: " + std::to_string(data[2]) + " of " + std::to_string(data[1]),
              kChatServerName, kChatNotice);
  // Tells the host this waiting peer is still there (a host that does not
  // look for it ignores it).
  SendToHost(CLIENT_ALIVE);
}

void TClientSession::HandleChat(TDatagram data) {
  const uint16_t slot = WireU16(data, 1);
  if (slot == kServerChatSlot) {
    // The server's own line (its operator's "say").
    AddChatLine(services_, "SERVER", WireText(data, 3), kChatServerName, kChatNotice);
    return;
  }
  TNetObjCont* record = OccupiedSlot(state_, slot);
  if (record == nullptr) return;
  AddChatLine(services_, SlotPlayerName(*record), WireText(data, 3), kChatPlayerName,
              kChatPlayerText);
}

void TClientSession::HandleDisconnect(TDatagram data) {
  RemoveSlot(WireU16(data, 1), true);
}

void TClientSession::HandlePlayerMove(TDatagram data) {
  TNetObjCont* record = OccupiedSlot(state_, WireU16(data, 1));
  TPlayer* player = record != nullptr ? record->Player.Get() : nullptr;
  if (player == nullptr) return;
  const uint16_t cellX = WireU16(data, 7);
  const uint16_t cellY = WireU16(data, 9);
  // The player stays where it is rather than leave every cell list.
  if (!map_.CellInside(cellX, cellY)) return;
  map_.UnlinkFromCell(*player);
  player->CellX = cellX;
  player->CellY = cellY;
  // Offsets and heading are cleaned as a record's fields are.
  int32_t position = 11;
  TRecordReader read(data, position);
  read(player->OffsetX, kOffsetBounds);
  read(player->OffsetY, kOffsetBounds);
  read.Angle(player->Angle);
  map_.AppendToCell(*player);
}

void TClientSession::HandlePlayerState(TDatagram data) {
  const uint16_t id = WireU16(data, 1);
  if (id >= kMaxClientSlots) return;
  TNetObjCont* record = OccupiedSlot(state_, id);
  TPlayer* player = record != nullptr ? record->Player.Get() : nullptr;
  const size_t recordOffset = TNetwork::RecordOffset(SERVER_PLAYER_STATE);
  // Checked on a scratch player first: a record the map cannot take leaves
  // the player as it was.
  std::unique_ptr<TPlayer> checked = ReadPlayer(data, recordOffset);
  if (!checked) return;
  if (player == nullptr) {
    // Its SERVER_NEW_PLAYER (or SERVER_PLAYER) was lost: the state brings
    // the player in.
    FillSlot(id, std::move(checked));
    return;
  }
  map_.UnlinkFromCell(*player);
  int32_t position = static_cast<int32_t>(recordOffset);
  player->ReadRecord(data, position);
  map_.AppendToCell(*player);
}

void TClientSession::HandleObjectCreated(TDatagram data) {
  const uint32_t id = WireU32(data, 1);
  if (id < 1 || id >= static_cast<uint32_t>(TMap::kIDTableSize)) return;
  std::unique_ptr<TObjekt> object = ReadWorldObject(data, 9);
  if (!object) return;
  if (TObjekt* previous = map_.ObjectByID(id)) {
    std::unique_ptr<TObjekt> replaced = map_.Remove(*previous);
  }
  if (!map_.EnterID(*object, static_cast<int32_t>(id))) return;
  map_.Insert(object);
}
