// libFuzzer target: sequences of datagrams from the host and from strangers,
// with network ticks between them, against the client side of
// HandleDatagram. Input: chunks of [control][length low][length high][bytes].
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/NetworkU.h"
#include "shell/ClientSessionU.h"
#include "shell/HandleDatagramU.h"

namespace {

class NullEndpoint final : public platform::UdpEndpoint {
 public:
  bool Bind(uint16_t, std::string&) override { return true; }
  uint16_t LocalPort() const override { return 1911; }
  void SetRemote(const std::string&, uint16_t) override {}
  void Send(const uint8_t*, size_t length) override {
    if (length > TNetwork::kBufferSize) std::abort();
  }
  std::optional<size_t> Receive(uint8_t*, size_t, platform::DatagramSource&) override {
    return std::nullopt;
  }
  int Descriptor() const override { return -1; }
};

// The client map lives across inputs; every input starts it empty.
TMap& TheMap() {
  static TMap map(false);
  return map;
}

bool IsUsableName(const std::string& name) {
  return name.find("..") == std::string::npos && name.find_first_of("\\/:") == std::string::npos;
}

// Frees every object cell by cell: the map's own sweep also walks its
// million-entry ID table, which would cost more than the input itself.
void ClearObjects(TMap& map) {
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      while (TObjekt* object = map.CellHead(x, y)) map.DestroyObject(*object);
    }
  }
  if (map.ObjectCount() != 0) map.DestroyAllObjects();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMap& map = TheMap();
  ClearObjects(map);
  map.SetSize(32, 32);
  map.MapReady = true;

  TGameState state;
  state.NetMode = true;
  state.UserName = "Fuzz";
  uint32_t dayTime = 0;
  TNetServices services;
  services.loadMap = [](const std::string& name) {
    if (!IsUsableName(name)) std::abort();  // the session must have refused it
    return name == "Town";
  };
  services.setDayTime = [&dayTime](uint32_t value) { dayTime = value; };
  services.showMessageBox = [](const std::string&) {};
  services.addChat = [](const std::string&, const std::string&, uint32_t, uint32_t) {};

  TNetwork network(false, 1911, 4096, 4096, std::make_unique<NullEndpoint>());
  TClientSession client(state, network, map, services);
  client.Connect("10.0.0.1", 1910);
  const TNetSessions sessions{nullptr, &client};

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    const size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    at += 3;
    if ((control & 3) == 3) {
      client.NetworkTick();
    } else {
      std::copy_n(data + at, std::min(length, TNetwork::kBufferSize), network.Buffer.begin());
      TReceivedDatagram datagram;
      datagram.Length = length;
      datagram.Host = (control & 3) == 2 ? "10.0.0.9" : "10.0.0.1";
      datagram.Port = (control & 3) == 1 ? 1911 : 1910;
      HandleDatagram(state, network, sessions, datagram);
    }
    at += length;
  }

  // Slots and cells stay whole whatever arrived.
  int32_t occupied = 0;
  for (const auto& slot : state.ClientSlots) occupied += slot != nullptr;
  if (occupied != state.SlotCount || dayTime >= 86400) std::abort();
  for (int32_t y = 0; y < map.Height(); ++y) {
    for (int32_t x = 0; x < map.Width(); ++x) {
      for (const TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        if (o->CellX != x || o->CellY != y) std::abort();
      }
    }
  }
  return 0;
}
