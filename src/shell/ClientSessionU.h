// The client side of the protocol: the join sequence driven by the host's
// answers, the map's objects and the players arriving as records, key and
// chat relays, state corrections, refusals, and the client's own sends.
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
  TClientSession(TGameState& state, TNetwork& network, TMap& map, TNetServices services);
  TClientSession(const TClientSession&) = delete;
  TClientSession& operator=(const TClientSession&) = delete;

  // Points the endpoint at the host for the whole run, trusts only that
  // address and port from now on, and sends CLIENT_JOIN. Raises the
  // endpoint's "Null Remote Address" when the host is no usable address.
  uint32_t Connect(const std::string& host, int32_t port);
  const std::string& HostAddress() const { return host_; }
  int32_t HostPort() const { return port_; }

  // One received datagram, already in the network buffer and checked
  // against the catalogue; anything not from the host is ignored.
  void HandleDatagram(size_t length, const std::string& host, uint16_t port);

  // Once a second: only the byte counters roll over; a client's keep-alive
  // is its answer to the host's ping.
  void NetworkTick();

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

  TGameState& state_;
  TNetwork& network_;
  TMap& map_;
  TNetServices services_;
  std::string host_;
  int32_t port_ = 0;
  bool connected_ = false;
};
