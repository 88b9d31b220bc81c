// Choice of the launcher's name server.
#include "frontend/DnsServer.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#include "net/vrxDNSResolve.h"

namespace {

std::optional<QHostAddress> ParseIPv4(const QByteArray& text) {
  // Trimmed first, so a value with a trailing newline or blanks still parses; anything
  // DottedQuadAddress rejects gives nullopt.
  const auto address = DottedQuadAddress(text.trimmed().toStdString());
  if (!address) return std::nullopt;
  return QHostAddress(*address);
}

}  // namespace

std::optional<QHostAddress> FirstIPv4NameServer(const QByteArray& resolverConfig) {
  for (const QByteArray& line : resolverConfig.split('\n')) {
    // simplified turns tabs and runs of blanks into single spaces, so "nameserver\t::1" splits
    // into two words; a line whose second word is not IPv4 is passed over for the next one.
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() < 2 || words[0] != "nameserver") continue;
    if (const auto address = ParseIPv4(words[1])) return address;
  }
  return std::nullopt;
}

QHostAddress ChooseDnsServer(const QByteArray& overrideText,
                             const std::optional<QByteArray>& resolverConfig) {
  if (const auto chosen = ParseIPv4(overrideText)) return *chosen;
  if (resolverConfig) {
    if (const auto first = FirstIPv4NameServer(*resolverConfig)) return *first;
  }
  return QHostAddress(QString::fromLatin1(kFallbackDnsServer));
}

QHostAddress DefaultDnsServer() {
  std::optional<QByteArray> config;
  QFile file(QString::fromLatin1(kResolverConfigPath));
  // An unreadable or missing file leaves config empty, so only the override or the fallback can be
  // chosen; at most 64 KiB is read.
  if (file.open(QIODevice::ReadOnly)) config = file.read(64 * 1024);
  return ChooseDnsServer(qgetenv(kDnsServerVariable), config);
}
