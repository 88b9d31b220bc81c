// The status exchange with a hosting game: the one-byte query and the decoding
// of its answer.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

inline constexpr quint8 kServerInfoType = 254;
inline constexpr quint8 kServerQueryType = 255;
// Type byte plus players and maximum, each 16 bits.
inline constexpr qint64 kServerInfoHeaderLength = 5;

struct TServerInfo {
  quint16 Players = 0;
  quint16 MaxPlayers = 0;
  QString MapName;  // 8-bit characters, empty when the answer has none
};

// The fields of a SERVER_INFO datagram; nullopt for any other type and for an
// answer too short to hold its header.
std::optional<TServerInfo> DecodeServerInfo(const char* data, qint64 length);
