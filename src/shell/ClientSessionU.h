// The client side of the protocol: the join sequence driven by the host's
// answers and repeated when an answer is lost, the map's objects and the
// players arriving as records, key and chat relays, state corrections,
// refusals, the host falling silent, and the client's own sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/NetworkU.h"
#include "shell/GameStateU.h"
#include "shell/NetSessionServices.h"
#include "shell/NetSessionU.h"
#include "world/WorldU.h"

class TClientSession {
 public:
  // The join step whose answer the client is waiting for; the request of
  // that step is the one repeated.
  enum class TJoinStep {
    Join,            // CLIENT_JOIN, until SERVER_JOIN_ACCEPT
    Login,           // CLIENT_LOGIN, until SERVER_LOGIN_ACCEPT
    MaxDown,         // CLIENT_MAXDOWN, until SERVER_MAPNAME
    RequestAll,      // CLIENT_REQUEST_ALL, until SERVER_ALL_SENT
    RequestPlayers,  // CLIENT_REQUEST_PLAYERS, until the client's own player
    InGame,
    Ended,  // refused, the map missing or the host silent: nothing more is sent
  };
  // A step's request goes again once this long has passed without its
  // answer or any sign that the host is working on it.
  static constexpr int64_t kRepeatMicroseconds = 2'000'000;
  // A host heard from for this long is taken for gone.
  static constexpr int64_t kSilenceMicroseconds = 30'000'000;
  static constexpr const char* kConnectionLostText = "Connection lost: no answer from the server";

  TClientSession(TGameState& state, TNetwork& network, TMap& map, TNetServices services);
  TClientSession(const TClientSession&) = delete;
  TClientSession& operator=(const TClientSession&) = delete;

  // Points the endpoint at the host for the whole run, trusts only that
  // address and port from now on, and sends CLIENT_JOIN. Raises the
  // endpoint's "Null Remote Address" when the host is no usable address.
  uint32_t Connect(const std::string& host, int32_t port);
  const std::string& HostAddress() const { return host_; }
  int32_t HostPort() const { return port_; }
  TJoinStep JoinStep() const { return step_; }

  // One received datagram, already in the network buffer and checked
  // against the catalogue; anything not from the host is ignored.
  void HandleDatagram(size_t length, const std::string& host, uint16_t port);

  // Once a second: only the byte counters roll over; a client's keep-alive
  // is its answer to the host's ping.
  void NetworkTick();

  // Often (every step): repeats the current join request once its answer is
  // overdue, and ends the game with kConnectionLostText once the host has
  // been silent too long, while joining or playing.
  void Watch();

  // The local player's key changes and chat lines go to the host only; the
  // local key state changes when the host's relay comes back.
  void SendKey(uint8_t action, bool pressed);
  void SendChat(std::string_view text);
  // Shutdown: CLIENT_DISCONNECT with the local slot.
  void SendDisconnect();

  // Empties a slot: its player off the map and freed. With announce, the
  // chat line " disconnected." first.
  void RemoveSlot(uint32_t id, bool announce);

 private:
  void HandleKey(TDatagram data);
  void HandleJoinAccept(TDatagram data);
  void HandleMapName(TDatagram data);
  void HandleObject(TDatagram data);
  void HandleDayTime(TDatagram data);
  // SERVER_PLAYER and SERVER_NEW_PLAYER.
  void HandlePlayer(TDatagram data, bool arrival);
  // Puts a player read from a record into its slot, replacing whatever was
  // there, gives the client's own player its widgets, and returns the slot.
  TNetObjCont& FillSlot(uint16_t id, std::unique_ptr<TPlayer> player);
  void HandleDeny(TDatagram data, const char* prefix);
  void HandleQueuePosition(TDatagram data);
  void HandleChat(TDatagram data);
  void HandleDisconnect(TDatagram data);
  void HandlePlayerMove(TDatagram data);
  void HandlePlayerState(TDatagram data);
  void HandleObjectCreated(TDatagram data);

  // An object of the record's class read from the datagram, or nullptr when
  // the class is unknown or no world object, the record is short, or its
  // cell lies outside the map.
  std::unique_ptr<TObjekt> ReadWorldObject(TDatagram data, size_t codeOffset);
  std::unique_ptr<TPlayer> ReadPlayer(TDatagram data, size_t recordOffset);
  void SendToHost(TMessageType type);
  // Sends the request of the current step and starts waiting for its answer.
  void SendStep();
  // Moves to a step and sends its request.
  void EnterStep(TJoinStep step);
  // The host is working on the current step: its answer may take a while.
  void StepProgressed();
  // Shows the text as a refusal is shown and ends the game.
  void End(const std::string& text);
  int64_t Now() const;

  TGameState& state_;
  TNetwork& network_;
  TMap& map_;
  TNetServices services_;
  std::string host_;
  int32_t port_ = 0;
  bool connected_ = false;
  TJoinStep step_ = TJoinStep::Join;
  int64_t stepSentAt_ = 0;
  int64_t heardAt_ = 0;
};
