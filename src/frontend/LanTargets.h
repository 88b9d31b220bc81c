// Where a LAN search sends its SERVER_QUERY: the broadcast address of every
// IPv4 interface, or the addresses an operator (or a test) names instead.
#pragma once

#include <QHostAddress>
#include <QList>

// Comma-separated IPv4 addresses that replace the interface list.
inline constexpr char kLanBroadcastVariable[] = "BRASSMOOR_LAN_BROADCAST";
// The port searched, when not the game's usual one.
inline constexpr char kLanPortVariable[] = "BRASSMOOR_LAN_PORT";
inline constexpr quint16 kDefaultLanPort = 1910;

// The addresses of a BRASSMOOR_LAN_BROADCAST value; entries that are not IPv4
// addresses are skipped.
QList<QHostAddress> ParseBroadcastList(const QString& text);

// The variable's addresses when it is set, else each running IPv4 interface's
// broadcast address.
QList<QHostAddress> LanBroadcastAddresses();

// BRASSMOOR_LAN_PORT when it holds a port, else 1910.
quint16 LanPort();
