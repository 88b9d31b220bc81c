// The game's UDP endpoint: one 32,768-byte buffer in which every outgoing
// message is built and every incoming datagram is read, one builder per
// message type, and the byte counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/MessageCatalogue.h"
#include "platform/UdpEndpoint.h"

// Raised when the endpoint cannot be opened on its local port.
class ENetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TReceivedDatagram {
  size_t Length = 0;
  std::string Host;
  uint16_t Port = 0;
};

class TNetwork {
 public:
  static constexpr size_t kBufferSize = 32768;

  TNetwork(bool isServer, int32_t localPort, int32_t maxUp, int32_t maxDown,
           std::unique_ptr<platform::UdpEndpoint> udp);
  TNetwork(const TNetwork&) = delete;
  TNetwork& operator=(const TNetwork&) = delete;

  // Points the endpoint at a peer; every send goes there until the next call.
  void SetRemote(const std::string& host, int32_t port);
  // Points the endpoint at the host and sends CLIENT_JOIN.
  uint32_t Connect(const std::string& host, int32_t port);

  // Builders: each writes its message at the start of Buffer, sends it to the
  // current remote, counts it in SentThisSecond and returns its length. Texts
  // that do not fit are cut at the end of the buffer.
  uint32_t SendKey(bool pressed, uint16_t slot, uint8_t action);
  uint32_t SendClientLogin(uint16_t slot, std::string_view name, std::string_view password);
  uint32_t SendClientMaxDown(uint16_t slot, uint32_t bytesPerSecond);
  // CLIENT_REQUEST_ALL, CLIENT_REQUEST_PLAYERS, CLIENT_DISCONNECT, CLIENT_NOMAP,
  // CLIENT_ALIVE and SERVER_JOIN_ACCEPT: type and slot only.
  uint32_t SendSlotMessage(TMessageType type, uint16_t slot);
  uint32_t SendChat(uint16_t slot, std::string_view text);
  uint32_t SendServerDayTime(uint32_t dayTime);
  // SERVER_MAPNAME, DENY_JOIN and DENY_LOGIN: type and text.
  uint32_t SendTextMessage(TMessageType type, std::string_view text);
  uint32_t SendQueuePosition(uint8_t queueLength, uint8_t position);
  uint32_t SendServerInfo(uint16_t players, uint16_t maximum, std::string_view mapName);
  // SERVER_LOGIN_ACCEPT, SERVER_ALL_SENT, SERVER_JOIN_DONE, SERVER_CLOSED and
  // SERVER_PING: the type byte alone.
  uint32_t SendBare(TMessageType type);

  // Record messages: the caller writes the record into Buffer at
  // RecordOffset(type) first and passes the position the writing reached.
  static size_t RecordOffset(TMessageType type);
  uint32_t SendServerObject(size_t recordEnd);
  uint32_t SendServerPlayer(uint16_t slot, const std::array<uint8_t, 256>& keys, size_t recordEnd);
  uint32_t SendServerNewPlayer(uint16_t slot, size_t recordEnd);
  uint32_t SendServerObjectCreated(uint32_t objectId, uint32_t dayTime, size_t recordEnd);
  uint32_t SendServerPlayerState(uint16_t slot, uint32_t dayTime, size_t recordEnd);

  // Sends the first length bytes of Buffer again (relaying); not counted in
  // SentThisSecond, since relayed bytes are metered per peer by the caller.
  void SendBuffer(size_t length);

  // Once a second: the current second's counts go into the totals.
  void RollCounters();

  // Reads one pending datagram into Buffer. Datagrams of 0 bytes or longer
  // than the buffer are read and dropped (Length 0). Nullopt: nothing pending.
  std::optional<TReceivedDatagram> Receive();

  // The "-netlog" text of a datagram: every byte as three digits and a space,
  // the password bytes of a CLIENT_LOGIN as "***".
  static std::string NetLogText(const uint8_t* data, size_t length);

  int Descriptor() const { return udp_->Descriptor(); }

  // Sends made while the returned batch lives may go out together when it
  // ends (see platform::SendBatch); order is kept.
  [[nodiscard]] platform::SendBatch BatchSends() { return platform::SendBatch(udp_.get()); }

  std::array<uint8_t, kBufferSize> Buffer{};
  int32_t MaxUp;
  int32_t MaxDown;
  uint32_t TotalSent = 0;
  uint32_t TotalReceived = 0;
  uint32_t SentThisSecond = 0;
  uint32_t ReceivedThisSecond = 0;
  const bool IsServer;
  int32_t LocalPort;

 private:
  uint32_t Finish(size_t length);
  size_t PutText(size_t offset, std::string_view text);
  void PutU16(size_t offset, uint16_t value);
  void PutU32(size_t offset, uint32_t value);

  std::unique_ptr<platform::UdpEndpoint> udp_;
};
