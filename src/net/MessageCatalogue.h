// The UDP message catalogue: every message type with its fixed header length
// and what follows the header. Builders write these layouts and the receive
// check refuses a datagram shorter than its header (or whose record is cut
// short) before any handler reads it, so layouts live in this one table.
//
//   type  name                    dir   header  body     layout after the type byte
//   1     KEY_UP                  C<>S  4       -        1-2 slot, 3 action
//   2     KEY_DOWN                C<>S  4       -        1-2 slot, 3 action
//   10    CLIENT_JOIN             C>S   1       -
//   11    CLIENT_LOGIN            C>S   3       text     1-2 slot, name, 0, password
//   12    CLIENT_MAXDOWN          C>S   7       -        1-2 slot, 3-6 bytes per second
//   13    CLIENT_REQUEST_ALL      C>S   3       -        1-2 slot
//   14    CLIENT_REQUEST_PLAYERS  C>S   3       -        1-2 slot
//   15    CLIENT_DISCONNECT       C<>S  3       -        1-2 slot
//   20    CLIENT_NOMAP            C>S   3       -        1-2 slot
//   60    CHAT                    C<>S  3       text     1-2 speaker slot, text
//   61    CHAT_RELAY              C<>S  3       any      1-2 slot, any bytes
//   62    CHAT_IGNORED            any   1       any
//   70    CLIENT_ALIVE            C>S   3       -        1-2 slot
//   110   SERVER_JOIN_ACCEPT      S>C   3       -        1-2 slot
//   111   SERVER_LOGIN_ACCEPT     S>C   1       -
//   112   SERVER_DAYTIME          S>C   5       -        1-4 day time
//   113   SERVER_MAPNAME          S>C   1       text     map name
//   114   SERVER_OBJECT           S>C   1       record
//   115   SERVER_PLAYER           S>C   259     record   1-2 slot, 3-258 key states (255/0)
//   116   SERVER_NEW_PLAYER       S>C   3       record   1-2 slot
//   118   SERVER_ALL_SENT         S>C   1       -
//   119   SERVER_JOIN_DONE        S>C   1       -
//   120   DENY_JOIN               S>C   1       text     reason
//   121   DENY_LOGIN              S>C   1       text     reason
//   122   SERVER_QUEUE_POSITION   S>C   3       -        1 queue length, 2 own position
//   130   SERVER_CLOSED           S>C   1       -
//   150   SERVER_OBJECT_CREATED   S>C   9       record   1-4 object ID, 5-8 day time
//   152   SERVER_PLAYER_MOVE      S>C   23      -        1-2 slot, 3-6 unused, 7-8 cell X,
//                                                        9-10 cell Y, 11-14 offset X, 15-18
//                                                        offset Y, 19-22 angle (floats)
//   153   SERVER_PLAYER_STATE     S>C   7       record   1-2 slot, 3-6 day time
//   170   SERVER_PING             S>C   1       -
//   254   SERVER_INFO             S>Q   5       text     1-2 players, 3-4 maximum, map name
//   255   SERVER_QUERY            Q>S   1       -
//
// All integers little-endian; a record starts with its 2-byte class code.
#pragma once

#include <cstddef>
#include <cstdint>

enum TMessageType : uint8_t {
  KEY_UP = 1,
  KEY_DOWN = 2,
  CLIENT_JOIN = 10,
  CLIENT_LOGIN = 11,
  CLIENT_MAXDOWN = 12,
  CLIENT_REQUEST_ALL = 13,
  CLIENT_REQUEST_PLAYERS = 14,
  CLIENT_DISCONNECT = 15,
  CLIENT_NOMAP = 20,
  CHAT = 60,
  CHAT_RELAY = 61,
  CHAT_IGNORED = 62,
  CLIENT_ALIVE = 70,
  SERVER_JOIN_ACCEPT = 110,
  SERVER_LOGIN_ACCEPT = 111,
  SERVER_DAYTIME = 112,
  SERVER_MAPNAME = 113,
  SERVER_OBJECT = 114,
  SERVER_PLAYER = 115,
  SERVER_NEW_PLAYER = 116,
  SERVER_ALL_SENT = 118,
  SERVER_JOIN_DONE = 119,
  DENY_JOIN = 120,
  DENY_LOGIN = 121,
  SERVER_QUEUE_POSITION = 122,
  SERVER_CLOSED = 130,
  SERVER_OBJECT_CREATED = 150,
  SERVER_PLAYER_MOVE = 152,
  SERVER_PLAYER_STATE = 153,
  SERVER_PING = 170,
  SERVER_INFO = 254,
  SERVER_QUERY = 255,
};

enum class TMessageBody : uint8_t {
  None,    // fixed length: the header is the whole message
  Text,    // header, then text to the end
  Record,  // header, then one object record
  Any,     // header, then bytes nobody reads
};

enum class TMessageDirection : uint8_t { ClientToServer, ServerToClient, Both, ToServer, Any };

struct TMessageLayout {
  uint8_t type;
  const char* name;
  TMessageDirection direction;
  uint16_t headerLength;
  TMessageBody body;
};

// Null for a type the catalogue does not know.
const TMessageLayout* FindMessage(uint8_t type);

// The record size of a class code, 0 for an unknown code; the world supplies it.
using TRecordSizeLookup = uint32_t (*)(uint16_t classCode);

// True when the datagram is at least as long as its type's header and, for a
// record message, holds a whole record of a known class. Unknown types fail.
bool IsCompleteMessage(const uint8_t* data, size_t length, TRecordSizeLookup recordSizeOf);
