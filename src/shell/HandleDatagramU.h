// The one entry for received datagrams: the size rule, the "-netlog" line,
// the catalogue check and the hand-over to the host or the client side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "net/NetworkU.h"
#include "shell/ClientSessionU.h"
#include "shell/GameStateU.h"
#include "shell/HostSessionU.h"

// The record size of a class code from the world's class table; 0 for a
// code the table does not know or a class without a record.
uint32_t WorldRecordSize(uint16_t classCode);

// The sessions a process has; a host has Host, a client Client.
struct TNetSessions {
  THostSession* Host = nullptr;
  TClientSession* Client = nullptr;
};

// One datagram that Receive has read into the network buffer. Datagrams of
// 0 bytes or longer than the buffer do nothing; the rest are logged when
// "-netlog" is on, checked against the catalogue (short headers, cut
// records and unknown types stop here) and handled by the host side when
// ServerMode is set, by the client side otherwise.
void HandleDatagram(TGameState& state, TNetwork& network, const TNetSessions& sessions,
                    const TReceivedDatagram& datagram);

// Reads and handles pending datagrams until none is left, maxCount have been
// handled or timeUp (asked after each) says so: a flood must not hold up the
// main loop, and on a full server one key change is a relay to every peer, so
// a count alone does not bound the time. Returns the count.
size_t PumpDatagrams(TGameState& state, TNetwork& network, const TNetSessions& sessions,
                     size_t maxCount = 4096, const std::function<bool()>& timeUp = nullptr);
