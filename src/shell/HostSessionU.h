// The host side of the protocol: the join queue and the login against player
// files, the relays, the once-a-second network tick that meters the object
// and player transfer of joining peers, pings, times out and removes
// players, and the announcements of new shared objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/NetworkU.h"
#include "shell/GameStateU.h"
#include "shell/LoginLimitsU.h"
#include "shell/LoginWorkerU.h"
#include "shell/NetSessionServices.h"
#include "shell/NetSessionU.h"
#include "world/WorldU.h"

class THostSession {
 public:
  // Refusal texts of the login rules this host adds.
  static constexpr const char* kNameTooLongText = "Illegal Username: longer than 29 characters";
  static constexpr const char* kUnusableNameText = "Illegal Username: not usable as a file name";
  static constexpr const char* kNoTemplateText = "No new accounts: the server lacks Default.plr";
  static constexpr const char* kTooManyAttemptsText = "Too many attempts, wait a minute";
  static constexpr const char* kTooManyAccountsText =
      "Too many new accounts from this address, wait an hour";
  static constexpr const char* kAlreadyLoggedInText = "Already logged in";
  static constexpr const char* kPlayerFileDamagedText = "Player file damaged";
  static constexpr const char* kLoginFailedText = "Login failed on the server";
  static constexpr const char* kTooManyJoinsText = "Too many joins from this address";
  // Longest login name: the player's 30-byte name field keeps a terminator.
  static constexpr size_t kMaxLoginName = 29;
  // Queue entries one address may hold at once.
  static constexpr int32_t kMaxEntriesPerAddress = 4;
  // A queue entry or a joined peer silent for more ticks than this goes.
  static constexpr uint8_t kSilenceLimit = 20;
  // Chat from a player: lines per second, and characters kept of each.
  static constexpr uint8_t kChatLinesPerSecond = 5;
  static constexpr size_t kChatTextLimit = 200;

  THostSession(TGameState& state, TNetwork& network, TMap& map, TNetServices services);
  THostSession(const THostSession&) = delete;
  THostSession& operator=(const THostSession&) = delete;

  // One received datagram, already in the network buffer and checked
  // against the catalogue. Untrusted sources are ignored per message.
  void HandleDatagram(size_t length, const std::string& host, uint16_t port);

  // Once a second: rolls the byte counters, then metered object sends,
  // silent queue entries' time-out, queue positions, join progress, pings
  // and time-outs, postponed removals, and every player's state to every
  // peer.
  void NetworkTick();

  // Answers the logins whose password checks have ended; the main loop
  // calls it every step, the tick once more.
  void PollLogins();
  // Blocks until every running check has ended, then answers them (tests,
  // and anyone who must not leave a check behind).
  void SettleLogins();

  // Every 25 ms step: the metered object and player transfers of joining
  // peers, each getting a fortieth of its second's budget, and their entry
  // into the game; then every player's state to a fortieth of the peers (the
  // peers whose slot ID leaves this step's remainder when divided by 40), so
  // each peer hears every state once a second and no step sends them all.
  void Step();
  static constexpr uint64_t kStepsPerSecond = 40;

  // A new shared object of the simulation step: SERVER_OBJECT_CREATED to
  // every peer before the object is placed.
  void AnnounceObject(const TObjekt& object, uint32_t dayTime);
  // Shutdown: SERVER_CLOSED to every peer.
  void SendServerClosed();

  // --- Saves of joined players ---
  // Seconds between the saves of everyone in the game.
  static constexpr int32_t kSaveIntervalSeconds = 60;
  // Takes the record of the player in a joined peer's slot now and has its
  // file written in the background. False when the slot holds no joined
  // peer; a joined peer without a player, or without a usable login name, is
  // reported to error.log and nothing is written.
  bool SaveJoinedPlayer(uint32_t slot);
  // SaveJoinedPlayer for every joined peer; the number saved.
  int32_t SaveAllJoinedPlayers();

  // --- The operator's actions (a dedicated server's console) ---
  // A chat line from SERVER: shown and logged here, sent to every peer.
  void SayToEveryone(std::string_view text);
  // Saves the joined peer's player, sends it DENY_JOIN "Kicked: <reason>"
  // and removes it as its own CLIENT_DISCONNECT would. False when the slot
  // holds no joined peer.
  bool KickPlayer(uint32_t slot, const std::string& reason);
  std::string MapName() const;
  // A listen server's own key changes and chat lines, sent to every peer.
  void SendKeyToPeers(uint8_t action, bool pressed);
  void SendChatToPeers(std::string_view text);

  // --- The slot table and the queue ---
  // Peers are the occupied slots other than the local player's slot.
  bool IsLocalSlot(uint32_t id) const;
  template <typename Fn>
  void ForEachPeer(Fn&& fn) {
    ForEachOccupied(state_, [&](TNetObjCont& record) {
      if (!IsLocalSlot(record.ID)) fn(record);
    });
  }
  int32_t QueueLength() const;
  // Entries that spoke again after joining (SERVER_INFO counts only these).
  int32_t LiveQueueLength() const;
  // True while some entry's player transfer runs: removals wait for it,
  // since the transfer walks the slots by position.
  bool PlayerTransferRunning() const;
  TNetObjCont* FindQueued(uint32_t id) const;
  // Takes the entry out of the queue and frees it with its player.
  void RemoveQueuedSlot(uint32_t id);
  // Takes the entry out of the queue and hands it over.
  std::unique_ptr<TNetObjCont> UnlinkQueuedSlot(uint32_t id);
  void QueueDisconnect(uint32_t id);
  bool IsDisconnectPending(uint32_t id) const;
  // Chat line, player off the map and freed, slot emptied. The player file
  // is not written.
  void RemovePlayer(uint32_t id);

 private:
  void HandleJoin(const std::string& host, uint16_t port);
  void HandleLogin(TDatagram data, const std::string& host, uint16_t port);
  void HandleMaxDown(TDatagram data, const std::string& host, uint16_t port);
  void HandleRequestAll(TDatagram data, const std::string& host, uint16_t port);
  void HandleRequestPlayers(TDatagram data, const std::string& host, uint16_t port);
  void HandleKey(TDatagram data, const std::string& host, uint16_t port);
  void HandleChat(TDatagram data, const std::string& host, uint16_t port);
  void HandleChatRelay(TDatagram data, const std::string& host, uint16_t port);
  void HandleDisconnect(TDatagram data, const std::string& host, uint16_t port);
  void HandleNoMap(TDatagram data, const std::string& host, uint16_t port);
  void HandleAlive(TDatagram data, const std::string& host, uint16_t port);
  void HandleQuery(const std::string& host, uint16_t port);

  // The queue entry a join-step message names, if it came from that entry.
  TNetObjCont* TrustedQueued(uint32_t id, const std::string& host, uint16_t port) const;
  // The occupied remote slot a message names, if it came from that slot.
  TNetObjCont* TrustedSlot(uint32_t id, const std::string& host, uint16_t port);
  // A join step from a peer already in the game is a late repeat whose
  // answer got through: true (and nothing to do) when the message is one.
  bool IsRepeatFromJoined(uint32_t id, const std::string& host, uint16_t port);
  // The refusal text for a login name, or empty when the name is fine.
  std::string LoginNameRefusal(const std::string& name) const;
  // True when a player in the game or another queue entry goes by name,
  // whatever the letter case.
  bool NameInUse(const std::string& name, const TNetObjCont& asking) const;
  // Loads the player and hands its password work to a worker; refuses at
  // once when a file cannot be read or a limit says no.
  void StartLogin(TNetObjCont& entry, const std::string& name, const std::string& password);
  void StartCheck(TNetObjCont& entry, TLoginWorker::TWork work, bool newAccount);
  void FinishLogin(const TLoginOutcome& outcome);
  void AcceptLogin(TNetObjCont& entry);
  void LoadPlayerInto(TNetObjCont& entry, const std::filesystem::path& path);
  void SavePlayerOf(const TNetObjCont& record, const std::filesystem::path& path);
  void RefuseLogin(TNetObjCont& entry, const std::string& text);
  void AcceptJoin(TNetObjCont& entry);
  // Repeats an entry's place: the invitation for the head, else its position.
  void RepeatPlace(TNetObjCont& entry);
  TNetObjCont* QueuedFrom(const std::string& host, uint16_t port) const;
  int32_t QueuedFromAddress(const std::string& host) const;
  // Out of the queue; the next head is invited when the head left.
  void DropQueued(TNetObjCont& entry);
  // A CHAT text as this host shows and relays it.
  static std::string CleanChat(std::string_view text);
  void FreePlayer(TNetObjCont& record);
  // A kicked peer's departure, as its own CLIENT_DISCONNECT would have it:
  // at once, or after the running transfers.
  void RemoveKicked(uint16_t id);

  // Sends the first length bytes of the buffer again to every peer.
  void Relay(size_t length);
  void PointAt(const TNetObjCont& record);
  void PointAt(const std::string& host, uint16_t port);
  uint32_t DayTime() const;
  uint32_t EffectiveMaxPlayers() const;

  // Tick steps.
  void FlushObjectQueue(TNetObjCont& record);
  void TimeOutSilentEntries();
  void SendQueuePositions();
  void AdvanceJoins();
  // Object and player transfer of one entry within its allowance; true when
  // it entered the game.
  bool AdvanceJoin(TNetObjCont& entry);
  // Sends queued objects while their cost fits the allowance, taking it off.
  void SendQueuedObjects(TNetObjCont& record, uint64_t& allowance);
  // True while objects or players are still owed to a joining entry.
  bool StillSendingTo(const TNetObjCont& entry) const;
  void KeepAlive();
  void RunPendingRemovals();
  void StepJoins();
  void SendPlayerStates(uint64_t group);

  TGameState& state_;
  TNetwork& network_;
  TMap& map_;
  TNetServices services_;
  // Player records of the current tick's state messages, written once.
  std::vector<uint8_t> stateRecords_;
  std::vector<uint16_t> stateSlots_;
  int32_t secondsToSave_ = kSaveIntervalSeconds;
  uint64_t stepInSecond_ = 0;
  std::vector<TNetObjCont*> statePeers_;

  // Logins whose password check is running, by ticket.
  struct TPendingLogin {
    uint16_t EntryID = 0;
    std::string Address;
    std::filesystem::path Path;
    bool NewAccount = false;
  };
  TLoginLimits limits_;
  std::unordered_map<uint64_t, TPendingLogin> pendingLogins_;
  uint64_t nextTicket_ = 1;
  // Last: its threads stop before anything above goes.
  TLoginWorker worker_;
};
