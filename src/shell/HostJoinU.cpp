// The join steps on the host: admission to the queue, the login against the
// player files with its refusals, the budget, and the object and player
// download requests.
#include "shell/HostSessionU.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

constexpr const char* kServerFullText = "Server full";
constexpr const char* kDefaultNameText = "Illegal Username: Default";
constexpr const char* kWrongPasswordText = "wrong Password";
constexpr const char* kNeedJoinText = "need to CLIENT_JOIN first";
constexpr const char* kNeedLoginText = "need to CLIENT_JOIN+CLIENT_LOGIN first";
constexpr const char* kNeedMaxDownText = "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN first";
constexpr const char* kNeedRequestAllText =
    "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN+CLIENT_REQUEST_ALL first";

// A file that cannot be looked at (no permission, say) is an error, not a
// missing file: taking it for missing would start a new account over it.
bool FileExists(const std::filesystem::path& path) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) throw std::filesystem::filesystem_error("cannot look at the file", path, error);
  return exists;
}

}  // namespace

void THostSession::HandleJoin(const std::string& host, uint16_t port) {
  const int32_t waiting = QueueLength();
  const uint32_t capacity = EffectiveMaxPlayers();
  uint32_t id = kMaxClientSlots;  // none free
  if (static_cast<uint32_t>(state_.SlotCount + waiting) < capacity) {
    // The lowest slot ID that neither a player nor a waiting peer holds. The
    // local player's slot is never handed out, even while it has no record.
    for (uint32_t j = 0; j < kMaxClientSlots; ++j) {
      if (state_.ClientSlots[j] || FindQueued(j) != nullptr || IsLocalSlot(j)) continue;
      id = j;
      break;
    }
  }
  if (id >= kMaxClientSlots || static_cast<uint32_t>(state_.SlotCount + waiting) >= capacity) {
    PointAt(host, port);
    network_.SendTextMessage(DENY_JOIN, kServerFullText);
    return;
  }

  auto entry = std::make_unique<TNetObjCont>();
  entry->ID = static_cast<uint16_t>(id);
  entry->Host = host;
  entry->Port = port;
  entry->Silence = 0;
  TNetObjCont& admitted = *entry;
  const bool wasEmpty = !state_.JoinQueue;
  std::unique_ptr<TNetObjCont>* tail = &state_.JoinQueue;
  while (*tail) tail = &(*tail)->Next;
  *tail = std::move(entry);
  // Later entries hear their position every second and are invited when
  // they reach the head.
  if (wasEmpty) AcceptJoin(admitted);
}

void THostSession::AcceptJoin(TNetObjCont& entry) {
  PointAt(entry);
  entry.BytesThisSecond += network_.SendSlotMessage(SERVER_JOIN_ACCEPT, entry.ID);
}

void THostSession::HandleLogin(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port);
  if (entry == nullptr) {
    PointAt(host, port);
    network_.SendTextMessage(DENY_LOGIN, kNeedJoinText);
    return;
  }
  entry->Silence = 0;
  // The name runs to the first zero byte; the password is everything after it.
  const std::string name = WireTextToZero(data, 3);
  const size_t passwordStart = 3 + name.size() + 1;
  const std::string password = WireText(data, passwordStart);
  entry->LoginName = name;

  const std::string refusal = LoginNameRefusal(name);
  if (!refusal.empty()) {
    RefuseLogin(*entry, refusal);
    return;
  }
  if (!LogIn(*entry, name, password)) return;
  PointAt(*entry);
  entry->BytesThisSecond += network_.SendBare(SERVER_LOGIN_ACCEPT);
  AddChatLine(services_, "SERVER", SlotPlayerName(*entry) + " connected.", kChatServerName,
              kChatArrival);
}

std::string THostSession::LoginNameRefusal(const std::string& name) const {
  if (name == "Default") return kDefaultNameText;
  if (name.size() > kMaxLoginName) return kNameTooLongText;
  if (!IsUsableFileName(name)) return kUnusableNameText;
  return {};
}

bool THostSession::LogIn(TNetObjCont& entry, const std::string& name, const std::string& password) {
  // An account is read from the user's folder, or from the shipped players
  // until its first save; it is always saved to the user's folder.
  const std::filesystem::path path = PlayerFilePath(state_.Folders.data, name);
  const std::filesystem::path found = state_.Folders.Find(PlayerFileName(name));
  if (FileExists(found)) {
    LoadPlayerInto(entry, found);
    TPlayer* player = entry.Player.Get();
    if (player == nullptr)
      throw std::runtime_error("player file " + found.string() + " gave no player");
    if (!services_.verifyPassword || !services_.verifyPassword(*player, password)) {
      RefuseLogin(entry, kWrongPasswordText);
      return false;
    }
    // A file made by hand keeps its password in the clear until its owner
    // logs in; from then on it holds the hash.
    if (services_.upgradeCredential && services_.upgradeCredential(*player, password)) {
      SavePlayerOf(entry, path);
    }
    return true;
  }

  // A new name: the account is made from the template.
  const std::filesystem::path templatePath = state_.Folders.Find(PlayerFileName("Default"));
  if (!FileExists(templatePath)) {
    LogNetError(services_,
                "New account " + name + " refused: " + templatePath.string() + " is missing");
    RefuseLogin(entry, kNoTemplateText);
    return false;
  }
  LoadPlayerInto(entry, templatePath);
  TPlayer* player = entry.Player.Get();
  if (player == nullptr) {
    throw std::runtime_error("player template " + templatePath.string() + " gave no player");
  }
  player->SetName(name);
  if (services_.setCredential) services_.setCredential(*player, password);
  SavePlayerOf(entry, path);
  return true;
}

void THostSession::LoadPlayerInto(TNetObjCont& entry, const std::filesystem::path& path) {
  if (!services_.loadPlayerFile) return;
  TPlayer* player = entry.Player.Get();
  services_.loadPlayerFile(path, player);
  entry.Player = player;
}

void THostSession::SavePlayerOf(const TNetObjCont& record, const std::filesystem::path& path) {
  const TPlayer* player = record.Player.Get();
  if (player == nullptr) {
    // An empty file would lock the account out; the one on disk stays.
    LogNetError(services_, "Player file " + path.string() + " not saved: slot " +
                               std::to_string(record.ID) + " has no player");
    return;
  }
  if (services_.savePlayerFile) services_.savePlayerFile(path, player);
}

void THostSession::RefuseLogin(TNetObjCont& entry, const std::string& text) {
  PointAt(entry);
  network_.SendTextMessage(DENY_LOGIN, text);
  const bool wasHead = state_.JoinQueue.get() == &entry;
  RemoveQueuedSlot(entry.ID);
  if (wasHead && state_.JoinQueue) AcceptJoin(*state_.JoinQueue);
}

bool THostSession::IsRepeatFromJoined(uint32_t id, const std::string& host, uint16_t port) {
  TNetObjCont* record = TrustedSlot(id, host, port);
  if (record == nullptr) return false;
  record->Silence = 0;
  return true;
}

void THostSession::HandleMaxDown(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port);
  if (entry == nullptr) {
    if (IsRepeatFromJoined(WireU16(data, 1), host, port)) return;
    PointAt(host, port);
    network_.SendTextMessage(DENY_LOGIN, kNeedLoginText);
    return;
  }
  entry->Silence = 0;
  entry->NetSpeed = WireU32(data, 3);
  const std::string mapName = MapName();
  PointAt(*entry);
  entry->BytesThisSecond += network_.SendTextMessage(SERVER_MAPNAME, mapName);
}

void THostSession::HandleRequestAll(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port);
  if (entry == nullptr) {
    if (IsRepeatFromJoined(WireU16(data, 1), host, port)) return;
    PointAt(host, port);
    network_.SendTextMessage(DENY_LOGIN, kNeedMaxDownText);
    return;
  }
  entry->Silence = 0;
  // A repeat means an answer was lost. The download is made once: while it
  // runs the objects are answer enough, and once it is over only its end
  // mark is sent again. Objects lost on the way stay lost, since records
  // carry no ID that would let the client tell a second copy from a new one.
  if (entry->ObjectsRequested) {
    if (!entry->AllObjectsPending) {
      PointAt(*entry);
      entry->BytesThisSecond += network_.SendBare(SERVER_ALL_SENT);
    }
    return;
  }
  entry->ObjectsRequested = true;
  entry->AllObjectsPending = true;
  // The download is a snapshot of this moment.
  entry->ObjectQueue = TObjektBuffer();
  for (int32_t y = 0; y < map_.Height(); ++y) {
    for (int32_t x = 0; x < map_.Width(); ++x) {
      for (const TObjekt* object = map_.CellHead(x, y); object != nullptr;
           object = object->NextInCell) {
        if (object->Replicated) {
          entry->ObjectQueue.Enqueue(object->ID, static_cast<uint32_t>(object->RecordSize));
        }
      }
    }
  }
}

void THostSession::HandleRequestPlayers(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port);
  if (entry == nullptr) {
    if (IsRepeatFromJoined(WireU16(data, 1), host, port)) return;
    PointAt(host, port);
    network_.SendTextMessage(DENY_LOGIN, kNeedRequestAllText);
    return;
  }
  entry->Silence = 0;
  // A repeat gets the day time again and the transfer goes on where it is:
  // players it lost arrive with the next states once the peer is in.
  if (entry->PlayerCursor < 0) entry->PlayerCursor = 0;
  const uint32_t dayTime = DayTime();
  PointAt(*entry);
  entry->BytesThisSecond += network_.SendServerDayTime(dayTime);
}
