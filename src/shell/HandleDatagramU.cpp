#include "shell/HandleDatagramU.h"

#include <array>

#include "log/LogFiles.h"
#include "world/ObjectU.h"

uint32_t WorldRecordSize(uint16_t classCode) {
  // A fresh object of each class tells its record size; asked once.
  static const std::array<uint32_t, 14> kSizes = [] {
    std::array<uint32_t, 14> sizes{};
    for (uint16_t code = 1; code < sizes.size(); ++code) {
      if (const TObjektClass* objektClass = ClassForCode(code)) {
        sizes[code] = static_cast<uint32_t>(objektClass->Create()->RecordSize);
      }
    }
    return sizes;
  }();
  return classCode < kSizes.size() ? kSizes[classCode] : 0;
}

void HandleDatagram(TGameState& state, TNetwork& network, const TNetSessions& sessions,
                    const TReceivedDatagram& datagram) {
  const size_t length = datagram.Length;
  if (length < 1 || length > TNetwork::kBufferSize) return;
  const uint8_t* data = network.Buffer.data();

  if (state.NetLogEnabled && state.Logs != nullptr) {
    state.Logs->Net(TNetwork::NetLogText(data, length));
  }

  // Every handler may read its header and record without further checks.
  if (!IsCompleteMessage(data, length, &WorldRecordSize)) return;

  if (state.ServerMode) {
    if (sessions.Host != nullptr)
      sessions.Host->HandleDatagram(length, datagram.Host, datagram.Port);
  } else if (sessions.Client != nullptr) {
    sessions.Client->HandleDatagram(length, datagram.Host, datagram.Port);
  }
}

size_t PumpDatagrams(TGameState& state, TNetwork& network, const TNetSessions& sessions,
                     size_t maxCount, const std::function<bool()>& timeUp) {
  size_t handled = 0;
  // The answers and relays of all that is read go out together.
  const auto batch = network.BatchSends();
  while (handled < maxCount) {
    const auto datagram = network.Receive();
    if (!datagram) break;
    ++handled;
    HandleDatagram(state, network, sessions, *datagram);
    if (timeUp && timeUp()) break;
  }
  return handled;
}
