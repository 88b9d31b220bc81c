/*
 * Resolves a host name by handing ResolveHost the operating system's lookup.
 */
#include "shell/HostResolution.h"

#include "net/vrxDNSResolve.h"
#include "platform/posix/OsHostLookup.h"

std::string ResolveHostForGame(const std::string& host) {
  return ResolveHost(host, platform::OsHostLookup);
}
