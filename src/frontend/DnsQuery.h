// The launcher's own name lookup: one DNS query (RFC 1035) for the address
// records of a name, sent over UDP to a chosen name server.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <optional>
#include <string>

#include "net/vrxDNSResolve.h"

inline constexpr quint16 kDnsPort = 53;
inline constexpr int kDnsTimeoutMs = 4000;
inline constexpr qint64 kDnsReceiveBufferBytes = 8192;

// A standard query with recursion desired for the A records (class IN) of
// name; empty when the name cannot be written as DNS labels (an empty label, a
// label over 63 bytes, a name over 255 bytes).
QByteArray BuildDnsQuery(quint16 id, const QString& name);

enum class TDnsReplyKind {
  NotOurs,     // not a reply to the query with this id: keep waiting
  NoAddress,   // our reply, but it carries no IPv4 address (or reports an error)
  HasAddress,  // Address holds the first A record of the answer section
};

struct TDnsReply {
  TDnsReplyKind Kind = TDnsReplyKind::NotOurs;
  quint32 Address = 0;
};

// Reads a received datagram as the reply to the query with id; never reads
// outside data, whatever the bytes claim.
TDnsReply ReadDnsReply(const char* data, qint64 length, quint16 id);

// Sends the query for name to server:port and waits at most timeoutMs for its
// reply. Dotted text of the first address, or nullopt on any failure.
std::optional<std::string> DnsLookupA(const std::string& name, const QHostAddress& server,
                                      quint16 port = kDnsPort, int timeoutMs = kDnsTimeoutMs);

// A lookup for ResolveHost that asks server on the DNS port.
HostNameLookup MakeDnsHostLookup(const QHostAddress& server, quint16 port = kDnsPort);
