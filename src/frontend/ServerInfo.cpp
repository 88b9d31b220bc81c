// Decoding of a host's status answer.
#include "frontend/ServerInfo.h"

namespace {

quint16 ReadU16(const char* at) {
  return static_cast<quint16>(static_cast<quint8>(at[0]) | (static_cast<quint8>(at[1]) << 8));
}

}  // namespace

std::optional<TServerInfo> DecodeServerInfo(const char* data, qint64 length) {
  // A short answer would otherwise show bytes left over from an earlier one.
  if (data == nullptr || length < kServerInfoHeaderLength) return std::nullopt;
  if (static_cast<quint8>(data[0]) != kServerInfoType) return std::nullopt;
  TServerInfo info;
  info.Players = ReadU16(data + 1);
  info.MaxPlayers = ReadU16(data + 3);
  info.MapName = QString::fromLatin1(data + kServerInfoHeaderLength,
                                     static_cast<qsizetype>(length - kServerInfoHeaderLength));
  return info;
}
