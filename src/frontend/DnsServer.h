// Which name server the launcher asks: the BRASSMOOR_DNS_SERVER environment
// variable, else the system's first IPv4 name server, else the local host.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <optional>

inline constexpr char kDnsServerVariable[] = "BRASSMOOR_DNS_SERVER";
inline constexpr char kResolverConfigPath[] = "/etc/resolv.conf";
// With no name server configured the system resolver asks the local host too.
inline constexpr char kFallbackDnsServer[] = "127.0.0.1";

// The first "nameserver" line of a resolver configuration that names an IPv4
// address in dotted-quad form.
std::optional<QHostAddress> FirstIPv4NameServer(const QByteArray& resolverConfig);

// The override when it is a dotted IPv4 address, else the configuration's
// first IPv4 name server, else the fallback.
QHostAddress ChooseDnsServer(const QByteArray& overrideText,
                             const std::optional<QByteArray>& resolverConfig);

// ChooseDnsServer with the environment and the system's resolver configuration.
QHostAddress DefaultDnsServer();
