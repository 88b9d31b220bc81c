// The host session against a recording endpoint, shared by the host's test
// files: delivery of hand-made datagrams (password checks settled before
// Deliver returns unless a test holds them), what was sent to whom, and
// peers placed as a join would leave them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/HostSessionU.h"
#include "shell/NetSessionTestSupport.h"

namespace hosttest {

using namespace nettest;

constexpr uint16_t kPort = 5000;

inline std::string PeerHost(int n) {
  return "10.0.0." + std::to_string(n);
}

class HostSessionTest : public ::testing::Test {
 protected:
  HostSessionTest()
      : map_(true),
        fakes_(map_),
        network_(true, 1910, 4096, 4096, std::make_unique<RecordingEndpoint>(sent_)) {
    map_.SetSize(40, 40);
    map_.MapReady = true;
    state_.NetMode = state_.ServerMode = true;
    state_.Folders = platform::GameFolders::AllIn(dir_.Path());
    WritePlayerFile(dir_.Player("Default"), "Default", PlainField(""), 10, 10);
  }

  // A listen server's own player in slot 0.
  void AddLocalPlayer() {
    state_.ClientSlots[0] = std::make_unique<TNetObjCont>();
    ++state_.SlotCount;
    PlacePlayer(map_, *state_.ClientSlots[0], "Host", 3, 3);
  }

  THostSession& Host() {
    if (!host_) host_ = std::make_unique<THostSession>(state_, network_, map_, fakes_.Make());
    return *host_;
  }

  void Deliver(const Bytes& bytes, const std::string& host, uint16_t port = kPort) {
    DeliverTo(state_, network_, TNetSessions{&Host(), nullptr}, bytes, host, port);
    if (settleLogins_) Host().SettleLogins();
  }

  // Datagrams sent to one peer since the last call, oldest first.
  std::vector<Bytes> To(const std::string& host, uint16_t port = kPort) {
    std::vector<Bytes> out;
    for (const auto& s : sent_) {
      if (s.host == host && s.port == port) out.push_back(s.bytes);
    }
    return out;
  }
  std::vector<Bytes> OfType(const std::string& host, uint8_t type) {
    std::vector<Bytes> out;
    for (const Bytes& b : To(host)) {
      if (b[0] == type) out.push_back(b);
    }
    return out;
  }

  // A peer that is already in the game, as the join would leave it.
  TNetObjCont& AddPeer(uint16_t id, const std::string& host, const std::string& name, int cellX = 6,
                       int cellY = 6) {
    auto record = std::make_unique<TNetObjCont>();
    record->ID = id;
    record->Host = host;
    record->Port = kPort;
    record->LoginName = name;
    PlacePlayer(map_, *record, name, cellX, cellY);
    state_.ClientSlots[id] = std::move(record);
    ++state_.SlotCount;
    return *state_.ClientSlots[id];
  }

  // Admitted and logged in under name; returns the slot ID.
  uint16_t QueueAndLogIn(const std::string& host, const std::string& name,
                         const std::string& password = "pw") {
    Deliver({CLIENT_JOIN}, host);
    const auto accepts = OfType(host, SERVER_JOIN_ACCEPT);
    if (accepts.empty()) {
      ADD_FAILURE() << host << " was not invited";
      return 0;
    }
    const uint16_t id = U16(accepts.back(), 1);
    Deliver(LoginMessage(id, name, password), host);
    return id;
  }

  // Takes a peer's player off the map and frees it, as a slot left without
  // a player would be.
  void FreePlacedPlayer(TNetObjCont& record) {
    std::unique_ptr<TObjekt> owned = map_.Remove(*record.Player.Get());
    record.Player.Reset();
  }

  // One second of the host: its steps of join transfer, then its tick.
  void RunSecond() {
    for (uint64_t step = 0; step < THostSession::kStepsPerSecond; ++step) Host().Step();
    Host().NetworkTick();
  }

  int OccupiedCount() const {
    return static_cast<int>(std::count_if(state_.ClientSlots.begin(), state_.ClientSlots.end(),
                                          [](const auto& s) { return s != nullptr; }));
  }

  ScratchDir dir_;
  TMap map_;
  FakeServices fakes_;
  std::vector<RecordingEndpoint::Sent> sent_;
  TNetwork network_;
  TGameState state_;
  std::unique_ptr<THostSession> host_;
  // False: password checks stay running until the test settles them.
  bool settleLogins_ = true;
};

}  // namespace hosttest
