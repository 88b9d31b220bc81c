/*
 * Wraps a UDP endpoint so the game can build, send and receive its messages in one shared byte
 * buffer. The constructor binds the endpoint; each builder then writes its header fields into
 * Buffer from index 0 and calls Finish, which sends the first length bytes to the current remote
 * and adds them to SentThisSecond. Receive reads incoming datagrams into that same Buffer, so a
 * receive overwrites any message being built and a send overwrites received bytes not yet handled.
 * RollCounters moves the per-second counts into the totals.
 */
#include "net/NetworkU.h"

#include <algorithm>
#include <cstdio>
#include <utility>

TNetwork::TNetwork(bool isServer, int32_t localPort, int32_t maxUp, int32_t maxDown,
                   std::unique_ptr<platform::UdpEndpoint> udp)
    : MaxUp(maxUp),
      MaxDown(maxDown),
      IsServer(isServer),
      LocalPort(localPort),
      udp_(std::move(udp)) {
  std::string error;
  // Checked before binding because the port is narrowed to 16 bits, where 70000 would become port
  // 4464.
  if (localPort < 0 || localPort > 65535) {
    throw ENetworkError("UDP port " + std::to_string(localPort) + " is out of range");
  }
  if (!udp_->Bind(static_cast<uint16_t>(localPort), error)) throw ENetworkError(error);
  // Read back after binding, so when the endpoint picks the port itself (as UDP does for a request
  // of 0) LocalPort holds the port actually in use.
  LocalPort = udp_->LocalPort();
}

void TNetwork::SetRemote(const std::string& host, int32_t port) {
  udp_->SetRemote(host, static_cast<uint16_t>(port));
}

uint32_t TNetwork::Connect(const std::string& host, int32_t port) {
  SetRemote(host, port);
  return SendBare(CLIENT_JOIN);
}

void TNetwork::PutU16(size_t offset, uint16_t value) {
  // Little-endian: 0x1234 is written as 0x34 then 0x12, the byte order the catalogue states.
  Buffer[offset] = static_cast<uint8_t>(value);
  Buffer[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void TNetwork::PutU32(size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) Buffer[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t TNetwork::PutText(size_t offset, std::string_view text) {
  // The copy stops at the buffer's end: 20 bytes of text at offset 32,760 copy 8 and return
  // 32,768, and an offset at or past the end copies nothing and comes back unchanged.
  const size_t n = std::min(text.size(), kBufferSize - std::min(offset, kBufferSize));
  std::copy_n(text.begin(), n, Buffer.begin() + static_cast<ptrdiff_t>(offset));
  return offset + n;
}

uint32_t TNetwork::Finish(size_t length) {
  udp_->Send(Buffer.data(), length);
  SentThisSecond += static_cast<uint32_t>(length);
  return static_cast<uint32_t>(length);
}

uint32_t TNetwork::SendKey(bool pressed, uint16_t slot, uint8_t action) {
  Buffer[0] = pressed ? KEY_DOWN : KEY_UP;
  PutU16(1, slot);
  Buffer[3] = action;
  return Finish(4);
}

uint32_t TNetwork::SendClientLogin(uint16_t slot, std::string_view name,
                                   std::string_view password) {
  Buffer[0] = CLIENT_LOGIN;
  PutU16(1, slot);
  size_t end = PutText(3, name);
  // When the name already filled the buffer, the zero separating it from the password is not
  // written and the password then copies nothing.
  if (end < kBufferSize) Buffer[end++] = 0;
  end = PutText(end, password);
  return Finish(end);
}

uint32_t TNetwork::SendClientMaxDown(uint16_t slot, uint32_t bytesPerSecond) {
  Buffer[0] = CLIENT_MAXDOWN;
  PutU16(1, slot);
  PutU32(3, bytesPerSecond);
  return Finish(7);
}

uint32_t TNetwork::SendSlotMessage(TMessageType type, uint16_t slot) {
  Buffer[0] = type;
  PutU16(1, slot);
  return Finish(3);
}

uint32_t TNetwork::SendChat(uint16_t slot, std::string_view text) {
  Buffer[0] = CHAT;
  PutU16(1, slot);
  return Finish(PutText(3, text));
}

uint32_t TNetwork::SendServerDayTime(uint32_t dayTime) {
  Buffer[0] = SERVER_DAYTIME;
  PutU32(1, dayTime);
  return Finish(5);
}

uint32_t TNetwork::SendTextMessage(TMessageType type, std::string_view text) {
  Buffer[0] = type;
  return Finish(PutText(1, text));
}

uint32_t TNetwork::SendQueuePosition(uint8_t queueLength, uint8_t position) {
  Buffer[0] = SERVER_QUEUE_POSITION;
  Buffer[1] = queueLength;
  Buffer[2] = position;
  return Finish(3);
}

uint32_t TNetwork::SendServerInfo(uint16_t players, uint16_t maximum, std::string_view mapName) {
  Buffer[0] = SERVER_INFO;
  PutU16(1, players);
  PutU16(3, maximum);
  return Finish(PutText(5, mapName));
}

uint32_t TNetwork::SendBare(TMessageType type) {
  Buffer[0] = type;
  return Finish(1);
}

size_t TNetwork::RecordOffset(TMessageType type) {
  const TMessageLayout* layout = FindMessage(type);
  // Unknown types fall back to 1, just past the type byte.
  return layout != nullptr ? layout->headerLength : 1;
}

uint32_t TNetwork::SendServerObject(size_t recordEnd) {
  Buffer[0] = SERVER_OBJECT;
  // Only recordEnd is clamped; the record bytes themselves must already be in Buffer from
  // RecordOffset on, since this writes only the type byte.
  return Finish(std::min(recordEnd, kBufferSize));
}

uint32_t TNetwork::SendServerPlayer(uint16_t slot, const std::array<uint8_t, 256>& keys,
                                    size_t recordEnd) {
  Buffer[0] = SERVER_PLAYER;
  PutU16(1, slot);
  // Any nonzero key state goes out as 255, so the 256 states fill bytes 3 to 258 with only 0 or
  // 255.
  for (size_t i = 0; i < keys.size(); ++i) Buffer[3 + i] = keys[i] != 0 ? 255 : 0;
  return Finish(std::min(recordEnd, kBufferSize));
}

uint32_t TNetwork::SendServerNewPlayer(uint16_t slot, size_t recordEnd) {
  Buffer[0] = SERVER_NEW_PLAYER;
  PutU16(1, slot);
  return Finish(std::min(recordEnd, kBufferSize));
}

uint32_t TNetwork::SendServerObjectCreated(uint32_t objectId, uint32_t dayTime, size_t recordEnd) {
  Buffer[0] = SERVER_OBJECT_CREATED;
  PutU32(1, objectId);
  PutU32(5, dayTime);
  return Finish(std::min(recordEnd, kBufferSize));
}

uint32_t TNetwork::SendServerPlayerState(uint16_t slot, uint32_t dayTime, size_t recordEnd) {
  Buffer[0] = SERVER_PLAYER_STATE;
  PutU16(1, slot);
  PutU32(3, dayTime);
  return Finish(std::min(recordEnd, kBufferSize));
}

void TNetwork::SendBuffer(size_t length) {
  udp_->Send(Buffer.data(), std::min(length, kBufferSize));
}

void TNetwork::RollCounters() {
  // The totals change only here, so between calls they lag behind by the current second's bytes.
  TotalSent += SentThisSecond;
  SentThisSecond = 0;
  TotalReceived += ReceivedThisSecond;
  ReceivedThisSecond = 0;
}

std::optional<TReceivedDatagram> TNetwork::Receive() {
  platform::DatagramSource source;
  const auto length = udp_->Receive(Buffer.data(), Buffer.size(), source);
  if (!length) return std::nullopt;
  TReceivedDatagram datagram;
  datagram.Host = std::move(source.host);
  datagram.Port = source.port;
  // Oversized datagrams were cut by the read; they are dropped whole.
  datagram.Length = *length <= kBufferSize ? *length : 0;
  ReceivedThisSecond += static_cast<uint32_t>(datagram.Length);
  return datagram;
}

std::string TNetwork::NetLogText(const uint8_t* data, size_t length) {
  std::string text;
  text.reserve(length * 4);
  // In a login, everything after the name's terminating zero is the password.
  size_t passwordStart = length;
  // The search starts at index 3, after the type byte and slot; with no zero byte nothing is
  // masked. Example: bytes 11, 5, 0, 65, 0, 112 give "011 005 000 065 000 *** ".
  if (length > 0 && data[0] == CLIENT_LOGIN) {
    for (size_t i = 3; i < length; ++i) {
      if (data[i] == 0) {
        passwordStart = i + 1;
        break;
      }
    }
  }
  // Eight bytes hold three digits, a space and the terminator, and a byte value never needs more
  // than three digits.
  char digits[8];
  for (size_t i = 0; i < length; ++i) {
    if (i >= passwordStart) {
      text += "*** ";
    } else {
      std::snprintf(digits, sizeof digits, "%03u ", static_cast<unsigned>(data[i]));
      text += digits;
    }
  }
  return text;
}
