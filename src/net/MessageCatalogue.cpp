/*
 * Maps each message type byte to one layout in a fixed table and answers two questions from it:
 * which layout a type has, and whether a received datagram is long enough for that layout. The
 * lookup index is a 256-entry pointer array built at compile time from the table, so FindMessage
 * is a single array read. IsCompleteMessage checks the header length first and, only for record
 * bodies, reads the record's class code and asks the caller's size lookup how long the record must
 * be.
 */
#include "net/MessageCatalogue.h"

#include <array>

namespace {

using D = TMessageDirection;
using B = TMessageBody;

// Every type listed here gets an index entry; a type missing from it is unknown to FindMessage and
// so fails IsCompleteMessage. Header lengths count the type byte, so SERVER_PLAYER's 259 is one
// type byte, two slot bytes and 256 key bytes.
constexpr TMessageLayout kCatalogue[] = {
    {KEY_UP, "KEY_UP", D::Both, 4, B::None},
    {KEY_DOWN, "KEY_DOWN", D::Both, 4, B::None},
    {CLIENT_JOIN, "CLIENT_JOIN", D::ClientToServer, 1, B::None},
    {CLIENT_LOGIN, "CLIENT_LOGIN", D::ClientToServer, 3, B::Text},
    {CLIENT_MAXDOWN, "CLIENT_MAXDOWN", D::ClientToServer, 7, B::None},
    {CLIENT_REQUEST_ALL, "CLIENT_REQUEST_ALL", D::ClientToServer, 3, B::None},
    {CLIENT_REQUEST_PLAYERS, "CLIENT_REQUEST_PLAYERS", D::ClientToServer, 3, B::None},
    {CLIENT_DISCONNECT, "CLIENT_DISCONNECT", D::Both, 3, B::None},
    {CLIENT_NOMAP, "CLIENT_NOMAP", D::ClientToServer, 3, B::None},
    {CHAT, "CHAT", D::Both, 3, B::Text},
    {CHAT_RELAY, "CHAT_RELAY", D::Both, 3, B::Any},
    {CHAT_IGNORED, "CHAT_IGNORED", D::Any, 1, B::Any},
    {CLIENT_ALIVE, "CLIENT_ALIVE", D::ClientToServer, 3, B::None},
    {SERVER_JOIN_ACCEPT, "SERVER_JOIN_ACCEPT", D::ServerToClient, 3, B::None},
    {SERVER_LOGIN_ACCEPT, "SERVER_LOGIN_ACCEPT", D::ServerToClient, 1, B::None},
    {SERVER_DAYTIME, "SERVER_DAYTIME", D::ServerToClient, 5, B::None},
    {SERVER_MAPNAME, "SERVER_MAPNAME", D::ServerToClient, 1, B::Text},
    {SERVER_OBJECT, "SERVER_OBJECT", D::ServerToClient, 1, B::Record},
    {SERVER_PLAYER, "SERVER_PLAYER", D::ServerToClient, 259, B::Record},
    {SERVER_NEW_PLAYER, "SERVER_NEW_PLAYER", D::ServerToClient, 3, B::Record},
    {SERVER_ALL_SENT, "SERVER_ALL_SENT", D::ServerToClient, 1, B::None},
    {SERVER_JOIN_DONE, "SERVER_JOIN_DONE", D::ServerToClient, 1, B::None},
    {DENY_JOIN, "DENY_JOIN", D::ServerToClient, 1, B::Text},
    {DENY_LOGIN, "DENY_LOGIN", D::ServerToClient, 1, B::Text},
    {SERVER_QUEUE_POSITION, "SERVER_QUEUE_POSITION", D::ServerToClient, 3, B::None},
    {SERVER_CLOSED, "SERVER_CLOSED", D::ServerToClient, 1, B::None},
    {SERVER_OBJECT_CREATED, "SERVER_OBJECT_CREATED", D::ServerToClient, 9, B::Record},
    {SERVER_PLAYER_MOVE, "SERVER_PLAYER_MOVE", D::ServerToClient, 23, B::None},
    {SERVER_PLAYER_STATE, "SERVER_PLAYER_STATE", D::ServerToClient, 7, B::Record},
    {SERVER_PING, "SERVER_PING", D::ServerToClient, 1, B::None},
    {SERVER_INFO, "SERVER_INFO", D::ToServer, 5, B::Text},
    {SERVER_QUERY, "SERVER_QUERY", D::ToServer, 1, B::None},
};

// Index by type byte, built once at compile time.
constexpr std::array<const TMessageLayout*, 256> BuildIndex() {
  // Value-initialised, so every type byte without a table entry reads as null.
  std::array<const TMessageLayout*, 256> index{};
  // If two entries shared a type byte, the later one would win.
  for (const TMessageLayout& layout : kCatalogue) index[layout.type] = &layout;
  return index;
}
constexpr auto kIndex = BuildIndex();

}  // namespace

const TMessageLayout* FindMessage(uint8_t type) {
  // A uint8_t can only reach slots 0 to 255, so the read always stays inside the 256-entry array.
  return kIndex[type];
}

bool IsCompleteMessage(const uint8_t* data, size_t length, TRecordSizeLookup recordSizeOf) {
  if (length < 1) return false;
  const TMessageLayout* layout = FindMessage(data[0]);
  if (layout == nullptr || length < layout->headerLength) return false;
  // None, Text and Any bodies need nothing beyond the header, so no upper length limit is applied
  // to them here.
  if (layout->body != TMessageBody::Record) return true;
  // A record starts with its class code; the class fixes its size.
  if (length < size_t{layout->headerLength} + 2u) return false;
  // Little-endian: bytes 0x34, 0x12 after the header give class code 0x1234.
  const uint16_t classCode =
      static_cast<uint16_t>(data[layout->headerLength] | (data[layout->headerLength + 1] << 8));
  const uint32_t recordSize = recordSizeOf != nullptr ? recordSizeOf(classCode) : 0;
  // The record size counts from the end of the header, class code included: a SERVER_OBJECT
  // (header 1) whose class has size 10 needs at least 11 bytes. A null lookup or an unknown class
  // (size 0) makes the message incomplete.
  return recordSize != 0 && length >= size_t{layout->headerLength} + recordSize;
}
