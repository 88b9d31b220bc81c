// The join steps on the host: admission to the queue, the login against the
// player files with its refusals and limits (the password work runs on the
// login workers), the budget, and the object and player download requests.
#include "shell/HostSessionU.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

constexpr const char* kServerFullText = "Server full";
constexpr const char* kDefaultNameText = "Illegal Username: Default";
constexpr const char* kWrongPasswordText = "wrong Password";
constexpr const char* kNeedJoinText = "need to CLIENT_JOIN first";
constexpr const char* kNeedLoginText = "need to CLIENT_JOIN+CLIENT_LOGIN first";
constexpr const char* kNeedMaxDownText = "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN first";
constexpr const char* kNeedRequestAllText =
    "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN+CLIENT_REQUEST_ALL first";

}  // namespace

void THostSession::HandleJoin(const std::string& host, uint16_t port) {
  // A repeated join (its answer was lost) hears its place again.
  if (TNetObjCont* known = QueuedFrom(host, port)) {
    known->Silence = 0;
    known->Heard = true;
    RepeatPlace(*known);
    return;
  }
  if (limits_.Enforced() && QueuedFromAddress(host) >= kMaxEntriesPerAddress) {
    PointAt(host, port);
    network_.SendTextMessage(DENY_JOIN, kTooManyJoinsText);
    return;
  }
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

void THostSession::RepeatPlace(TNetObjCont& entry) {
  if (state_.JoinQueue.get() == &entry) {
    AcceptJoin(entry);
    return;
  }
  const int32_t length = QueueLength();
  int32_t number = 1;
  for (const TNetObjCont* e = state_.JoinQueue.get(); e != &entry; e = e->Next.get()) ++number;
  PointAt(entry);
  entry.BytesThisSecond +=
      network_.SendQueuePosition(static_cast<uint8_t>(length), static_cast<uint8_t>(number));
}

void THostSession::HandleLogin(TDatagram data, const std::string& host, uint16_t port) {
  TNetObjCont* entry = TrustedQueued(WireU16(data, 1), host, port);
  if (entry == nullptr) {
    PointAt(host, port);
    network_.SendTextMessage(DENY_LOGIN, kNeedJoinText);
    return;
  }
  entry->Silence = 0;
  entry->Heard = true;
  // A repeat (its answer was lost): the check that runs answers it, and an
  // accepted login is accepted again without a second check.
  if (entry->LoginStep == TNetObjCont::TLoginStep::Checking) return;
  if (entry->LoginStep == TNetObjCont::TLoginStep::Accepted) {
    PointAt(*entry);
    entry->BytesThisSecond += network_.SendBare(SERVER_LOGIN_ACCEPT);
    return;
  }
  // The name runs to the first zero byte; the password is everything after it.
  const std::string name = WireTextToZero(data, 3);
  const size_t passwordStart = 3 + name.size() + 1;
  const std::string password = WireText(data, passwordStart);

  std::string refusal = LoginNameRefusal(name);
  if (refusal.empty()) {
    switch (limits_.Gate(host)) {
      case TLoginGate::Open:
        break;
      case TLoginGate::Busy:
      case TLoginGate::Refused:
        refusal = kTooManyAttemptsText;
        break;
    }
  }
  if (refusal.empty() && NameInUse(name, *entry)) refusal = kAlreadyLoggedInText;
  if (!refusal.empty()) {
    entry->LoginName = name;
    RefuseLogin(*entry, refusal);
    return;
  }
  StartLogin(*entry, name, password);
}

std::string THostSession::LoginNameRefusal(const std::string& name) const {
  if (SameLoginName(name, "Default")) return kDefaultNameText;
  if (name.size() > kMaxLoginName) return kNameTooLongText;
  if (!IsUsableFileName(name)) return kUnusableNameText;
  return {};
}

bool THostSession::NameInUse(const std::string& name, const TNetObjCont& asking) const {
  for (const auto& slot : state_.ClientSlots) {
    if (!slot) continue;
    if (SameLoginName(slot->LoginName, name) || SameLoginName(SlotPlayerName(*slot), name)) {
      return true;
    }
  }
  // A listen server's own player has a name but no login.
  if (!state_.DedicatedMode && SameLoginName(state_.UserName, name)) return true;
  for (const TNetObjCont* e = state_.JoinQueue.get(); e != nullptr; e = e->Next.get()) {
    if (e != &asking && e->LoginStep != TNetObjCont::TLoginStep::None &&
        SameLoginName(e->LoginName, name)) {
      return true;
    }
  }
  return false;
}

void THostSession::StartLogin(TNetObjCont& entry, const std::string& name,
                              const std::string& password) {
  std::optional<std::filesystem::path> path;
  try {
    // The user's folder first: an account there shadows a shipped one.
    path = FindPlayerFile(state_.Folders.data, name);
    if (!path && state_.Folders.content != state_.Folders.data) {
      path = FindPlayerFile(state_.Folders.content, name);
    }
    if (path) {
      LoadPlayerInto(entry, *path);
      if (entry.Player.Get() == nullptr) throw std::runtime_error("the file gave no player");
    }
  } catch (const std::exception& error) {
    LogNetError(services_, "Login of " + name + " refused: player file " +
                               (path ? path->string() : name) + " unreadable: " + error.what());
    entry.LoginName = name;
    RefuseLogin(entry, kPlayerFileDamagedText);
    return;
  }

  if (path) {
    // The file keeps the spelling of its first login.
    entry.LoginName = path->stem().string();
    const TPasswordField field = entry.Player.Get()->Password;
    auto check = services_.checkCredential;
    StartCheck(
        entry,
        [check, field, password] {
          TLoginOutcome outcome;
          if (!check) return outcome;
          const TCredentialCheck result = check(field, password);
          outcome.Opens = result.Opens;
          outcome.NewField = result.Rehashed;
          return outcome;
        },
        false);
    return;
  }

  // A new name: the account is made from the template.
  entry.LoginName = name;
  if (!limits_.MayCreateAccount(entry.Host)) {
    RefuseLogin(entry, kTooManyAccountsText);
    return;
  }
  const std::filesystem::path templatePath = state_.Folders.Find(PlayerFileName("Default"));
  try {
    std::error_code error;
    if (!std::filesystem::exists(templatePath, error) && !error) {
      LogNetError(services_,
                  "New account " + name + " refused: " + templatePath.string() + " is missing");
      RefuseLogin(entry, kNoTemplateText);
      return;
    }
    LoadPlayerInto(entry, templatePath);
    if (entry.Player.Get() == nullptr) throw std::runtime_error("the template gave no player");
  } catch (const std::exception& error) {
    LogNetError(services_, "New account " + name + " refused: player template " +
                               templatePath.string() + " unreadable: " + error.what());
    RefuseLogin(entry, kPlayerFileDamagedText);
    return;
  }
  entry.Player.Get()->SetName(name);
  auto make = services_.makeCredential;
  StartCheck(
      entry,
      [make, password] {
        TLoginOutcome outcome;
        outcome.Opens = true;
        if (make) outcome.NewField = make(password);
        return outcome;
      },
      true);
}

void THostSession::StartCheck(TNetObjCont& entry, TLoginWorker::TWork work, bool newAccount) {
  const uint64_t ticket = nextTicket_++;
  entry.LoginStep = TNetObjCont::TLoginStep::Checking;
  entry.LoginTicket = ticket;
  pendingLogins_[ticket] = TPendingLogin{
      entry.ID, entry.Host, PlayerFilePath(state_.Folders.data, entry.LoginName), newAccount};
  limits_.CheckStarted(entry.Host);
  worker_.Submit(ticket, std::move(work));
}

void THostSession::PollLogins() {
  if (pendingLogins_.empty()) return;
  for (const TLoginOutcome& outcome : worker_.Collect()) FinishLogin(outcome);
}

void THostSession::SettleLogins() {
  if (pendingLogins_.empty()) return;
  worker_.WaitIdle();
  PollLogins();
}

void THostSession::FinishLogin(const TLoginOutcome& outcome) {
  const auto found = pendingLogins_.find(outcome.Ticket);
  if (found == pendingLogins_.end()) return;
  const TPendingLogin login = std::move(found->second);
  pendingLogins_.erase(found);
  const bool failed = outcome.Error.empty() && !outcome.Opens;
  limits_.CheckEnded(login.Address, failed);

  // The entry may have left (time-out, disconnect) while its check ran.
  TNetObjCont* entry = FindQueued(login.EntryID);
  if (entry == nullptr || entry->LoginTicket != outcome.Ticket ||
      entry->LoginStep != TNetObjCont::TLoginStep::Checking) {
    return;
  }
  TPlayer* player = entry->Player.Get();
  if (!outcome.Error.empty() || player == nullptr) {
    LogNetError(services_, "Login of " + entry->LoginName + " failed: " + outcome.Error);
    RefuseLogin(*entry, kLoginFailedText);
    return;
  }
  if (!outcome.Opens) {
    RefuseLogin(*entry, kWrongPasswordText);
    return;
  }
  if (outcome.NewField) {
    // A new account, or a file made by hand that kept its password in the
    // clear until now: from here on it holds the hash.
    player->Password = *outcome.NewField;
    try {
      SavePlayerOf(*entry, login.Path);
    } catch (const std::exception& error) {
      LogNetError(services_,
                  "Player file " + login.Path.string() + " not written at login: " + error.what());
      if (login.NewAccount) {
        RefuseLogin(*entry, kLoginFailedText);
        return;
      }
    }
  }
  if (login.NewAccount) limits_.AccountCreated(login.Address);
  AcceptLogin(*entry);
}

void THostSession::AcceptLogin(TNetObjCont& entry) {
  entry.LoginStep = TNetObjCont::TLoginStep::Accepted;
  PointAt(entry);
  entry.BytesThisSecond += network_.SendBare(SERVER_LOGIN_ACCEPT);
  AddChatLine(services_, "SERVER", SlotPlayerName(entry) + " connected.", kChatServerName,
              kChatArrival);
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
  DropQueued(entry);
}

void THostSession::DropQueued(TNetObjCont& entry) {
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
  entry->Heard = true;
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
  entry->Heard = true;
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
  entry->Heard = true;
  // A repeat gets the day time again and the transfer goes on where it is:
  // players it lost arrive with the next states once the peer is in.
  if (entry->PlayerCursor < 0) entry->PlayerCursor = 0;
  const uint32_t dayTime = DayTime();
  PointAt(*entry);
  entry->BytesThisSecond += network_.SendServerDayTime(dayTime);
}
