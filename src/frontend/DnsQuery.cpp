// A small DNS client over QUdpSocket: builds the query, waits for the reply on
// the window thread and reads the first IPv4 address from it.
#include "frontend/DnsQuery.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QUdpSocket>

namespace {

constexpr qint64 kHeaderLength = 12;
constexpr quint16 kTypeA = 1;
constexpr quint16 kClassIn = 1;
constexpr qsizetype kMaxLabelLength = 63;
constexpr qsizetype kMaxNameLength = 255;

void AppendU16(QByteArray& bytes, quint16 value) {
  bytes.append(static_cast<char>(value >> 8));
  bytes.append(static_cast<char>(value & 0xFF));
}

// Reads outside the datagram are refused by the callers' bounds checks first.
quint16 ReadU16(const char* data, qint64 at) {
  return static_cast<quint16>((static_cast<quint8>(data[at]) << 8) |
                              static_cast<quint8>(data[at + 1]));
}

// The position just after a (possibly compressed) name starting at at, or -1
// when the name runs off the end or uses a reserved label kind. Pointers are
// not followed: only their two bytes are skipped, so a loop cannot trap us.
qint64 SkipName(const char* data, qint64 length, qint64 at) {
  while (at < length) {
    const quint8 label = static_cast<quint8>(data[at]);
    if (label == 0) return at + 1;
    if ((label & 0xC0) == 0xC0) return at + 2 <= length ? at + 2 : -1;
    if ((label & 0xC0) != 0) return -1;
    at += 1 + label;
  }
  return -1;
}

std::string DottedText(quint32 address) {
  return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
         std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

}  // namespace

QByteArray BuildDnsQuery(quint16 id, const QString& name) {
  QByteArray wire = name.toLatin1();
  if (wire.endsWith('.')) wire.chop(1);  // a fully qualified name asks the same
  if (wire.isEmpty()) return {};

  QByteArray query;
  AppendU16(query, id);
  AppendU16(query, 0x0100);  // standard query, recursion desired
  AppendU16(query, 1);       // one question
  AppendU16(query, 0);
  AppendU16(query, 0);
  AppendU16(query, 0);
  qsizetype nameLength = 0;
  for (const QByteArray& label : wire.split('.')) {
    if (label.isEmpty() || label.size() > kMaxLabelLength) return {};
    query.append(static_cast<char>(label.size()));
    query.append(label);
    nameLength += 1 + label.size();
  }
  query.append('\0');
  if (nameLength + 1 > kMaxNameLength) return {};
  AppendU16(query, kTypeA);
  AppendU16(query, kClassIn);
  return query;
}

TDnsReply ReadDnsReply(const char* data, qint64 length, quint16 id) {
  if (data == nullptr || length < kHeaderLength) return {};
  const quint16 flags = ReadU16(data, 2);
  const bool isResponse = (flags & 0x8000) != 0;
  if (ReadU16(data, 0) != id || !isResponse) return {};

  TDnsReply noAddress{TDnsReplyKind::NoAddress, 0};
  if ((flags & 0x000F) != 0) return noAddress;  // the server reports an error
  const quint16 questions = ReadU16(data, 4);
  const quint16 answers = ReadU16(data, 6);

  qint64 at = kHeaderLength;
  for (quint16 i = 0; i < questions; ++i) {
    at = SkipName(data, length, at);
    if (at < 0 || at + 4 > length) return noAddress;
    at += 4;
  }
  for (quint16 i = 0; i < answers; ++i) {
    at = SkipName(data, length, at);
    if (at < 0 || at + 10 > length) return noAddress;
    const quint16 type = ReadU16(data, at);
    const quint16 rclass = ReadU16(data, at + 2);
    const quint16 dataLength = ReadU16(data, at + 8);
    at += 10;
    if (at + dataLength > length) return noAddress;
    if (type == kTypeA && rclass == kClassIn && dataLength == 4) {
      const auto byte = [&](qint64 k) {
        return static_cast<quint32>(static_cast<quint8>(data[at + k]));
      };
      return {TDnsReplyKind::HasAddress,
              (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3)};
    }
    at += dataLength;
  }
  return noAddress;
}

std::optional<std::string> DnsLookupA(const std::string& name, const QHostAddress& server,
                                      quint16 port, int timeoutMs) {
  const auto id = static_cast<quint16>(QRandomGenerator::global()->generate());
  const QByteArray query = BuildDnsQuery(id, QString::fromLatin1(name.data(), name.size()));
  if (query.isEmpty()) return std::nullopt;

  bool serverIsIPv4 = false;
  const quint32 serverAddress = server.toIPv4Address(&serverIsIPv4);
  if (!serverIsIPv4) return std::nullopt;

  QUdpSocket socket;
  if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) return std::nullopt;
  if (socket.writeDatagram(query, QHostAddress(serverAddress), port) != query.size()) {
    return std::nullopt;
  }

  const QDeadlineTimer deadline(timeoutMs);
  QByteArray buffer(kDnsReceiveBufferBytes, '\0');
  for (;;) {
    while (socket.hasPendingDatagrams()) {
      QHostAddress from;
      quint16 fromPort = 0;
      const qint64 n = socket.readDatagram(buffer.data(), buffer.size(), &from, &fromPort);
      if (n < 0) break;
      bool fromIsIPv4 = false;
      // Only the server we asked may answer.
      if (from.toIPv4Address(&fromIsIPv4) != serverAddress || !fromIsIPv4 || fromPort != port) {
        continue;
      }
      const TDnsReply reply = ReadDnsReply(buffer.constData(), n, id);
      if (reply.Kind == TDnsReplyKind::HasAddress) return DottedText(reply.Address);
      if (reply.Kind == TDnsReplyKind::NoAddress) return std::nullopt;
    }
    const qint64 remaining = deadline.remainingTime();
    if (remaining <= 0) return std::nullopt;
    if (!socket.waitForReadyRead(static_cast<int>(remaining))) return std::nullopt;
  }
}

HostNameLookup MakeDnsHostLookup(const QHostAddress& server, quint16 port) {
  return [server, port](const std::string& name) { return DnsLookupA(name, server, port); };
}
