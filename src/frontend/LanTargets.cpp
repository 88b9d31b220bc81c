// Broadcast addresses for the LAN search.
#include "frontend/LanTargets.h"

#include <QNetworkInterface>

#include "frontend/BuildArguments.h"

QList<QHostAddress> ParseBroadcastList(const QString& text) {
  QList<QHostAddress> addresses;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QHostAddress address(part.trimmed());
    if (address.protocol() == QAbstractSocket::IPv4Protocol && !addresses.contains(address)) {
      addresses.append(address);
    }
  }
  return addresses;
}

QList<QHostAddress> LanBroadcastAddresses() {
  // Once the variable is set, the interfaces are never consulted, even when its value names no
  // IPv4 address and the list comes back empty.
  if (qEnvironmentVariableIsSet(kLanBroadcastVariable)) {
    return ParseBroadcastList(qEnvironmentVariable(kLanBroadcastVariable));
  }
  QList<QHostAddress> addresses;
  // Interfaces that are down or cannot broadcast are passed over, and so are non-IPv4 entries and
  // entries without a broadcast address; a broadcast address shared by two interfaces is kept
  // once.
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsUp) ||
        !interface.flags().testFlag(QNetworkInterface::CanBroadcast)) {
      continue;
    }
    for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
      const QHostAddress broadcast = entry.broadcast();
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !broadcast.isNull() &&
          !addresses.contains(broadcast)) {
        addresses.append(broadcast);
      }
    }
  }
  return addresses;
}

quint16 LanPort() {
  // An unset variable, or a value ParsePort rejects, gives kDefaultLanPort.
  return ParsePort(qEnvironmentVariable(kLanPortVariable)).value_or(kDefaultLanPort);
}
