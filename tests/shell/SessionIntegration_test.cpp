// A listen server and its clients in one process over real loopback UDP. The
// network ticks are driven by hand, once per simulated second, and every
// socket is drained until the traffic has settled.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#include "platform/posix/PosixUdpEndpoint.h"
#include "shell/ClientSessionU.h"
#include "shell/HostSessionU.h"
#include "shell/NetSessionTestSupport.h"

namespace {

using namespace nettest;

const std::string kLoopback = "127.0.0.1";

// One game process: its shared state, world, endpoint and session, and every
// datagram it received.
struct Process {
  // The member order below matters: fields are built in declaration order, so map exists before
  // fakes is built over it, and the constructor body fills state only after network has been
  // created.
  Process(bool hosting, const fs::path& exeDir)
      : map(hosting),
        fakes(map),
        network(hosting, 0, 4096, 4096, std::make_unique<platform::PosixUdpEndpoint>()) {
    // NetMode and ServerMode mark the process as networked and as host or client; Folders points
    // at the scratch directory, so player files written during a test land where dir_.Player finds
    // them.
    state.NetMode = true;
    state.ServerMode = hosting;
    state.Folders = platform::GameFolders::AllIn(exeDir);
  }

  // LocalPort holds the port the endpoint was bound to; tests send to it from clients and raw
  // peers.
  uint16_t Port() const { return static_cast<uint16_t>(network.LocalPort); }
  // Only one of the two pointers is set per process: the fixture gives server_ a host session and
  // AddClient gives each client a client session.
  TNetSessions Sessions() { return TNetSessions{host.get(), client.get()}; }
  // The first byte of each datagram is its message type; Pump records only non-empty datagrams, so
  // b[0] is always present.
  std::vector<uint8_t> TypesReceived() const {
    std::vector<uint8_t> types;
    for (const Bytes& b : received) types.push_back(b[0]);
    return types;
  }
  // An empty slot yields nullptr instead of a player, which lets tests check that a slot was freed
  // or filled.
  TPlayer* SlotPlayer(uint16_t id) {
    return state.ClientSlots[id] ? state.ClientSlots[id]->Player.Get() : nullptr;
  }

  TGameState state;
  TMap map;
  FakeServices fakes;
  TNetwork network;
  std::unique_ptr<THostSession> host;
  std::unique_ptr<TClientSession> client;
  std::vector<Bytes> received;
  bool deaf = false;  // a process that stopped reading its socket
  // The first datagram of this type to arrive is lost (0: none).
  uint8_t loseFirst = 0;
  // Counts dropped datagrams; the drop in Pump needs lost == 0, so it never exceeds one.
  int lost = 0;
};

// A bare socket for hand-made datagrams from an address nobody trusts.
struct RawPeer {
  // Port 0 lets the system pick a free port; a failed bind is reported with its error text but the
  // peer is still built.
  RawPeer() {
    std::string error;
    EXPECT_TRUE(socket.Bind(0, error)) << error;
  }
  // The remote is set on every send, so one socket can talk to the host and to clients in turn.
  void Send(uint16_t port, const Bytes& bytes) {
    socket.SetRemote(kLoopback, port);
    socket.Send(bytes.data(), bytes.size());
  }
  // Whatever arrives within the wait.
  std::vector<Bytes> Drain(int waitMs = 100) {
    // The first poll waits the full waitMs; after a datagram arrives the wait drops to 20 ms, so
    // the loop ends soon after a burst. For example, Drain() waits 100 ms for the first reply,
    // then 20 ms for each further one.
    std::vector<Bytes> out;
    pollfd p{socket.Descriptor(), POLLIN, 0};
    while (poll(&p, 1, waitMs) == 1) {
      // 70000 bytes is more than any UDP datagram can hold, so no reply is cut short.
      Bytes buffer(70000);
      platform::DatagramSource source;
      const auto length = socket.Receive(buffer.data(), buffer.size(), source);
      // An empty result from Receive ends the drain even if poll reported the socket readable.
      if (!length) break;
      buffer.resize(*length);
      out.push_back(buffer);
      waitMs = 20;
    }
    return out;
  }
  platform::PosixUdpEndpoint socket;
};

class SessionIntegration : public ::testing::Test {
 protected:
  // dir_ is declared before server_, so the scratch directory exists when server_'s folders are
  // set from its path.
  SessionIntegration() : server_(true, dir_.Path()) {
    WritePlayerFile(dir_.Player("Default"), "Default", PlainField(""), 10, 10);
    server_.map.SetSize(40, 40);
    server_.map.MapReady = true;
    // Slot 0 is the host's own player "Host"; with SlotCount at 1 the first joining client
    // receives slot 1.
    server_.state.ClientSlots[0] = std::make_unique<TNetObjCont>();
    server_.state.SlotCount = 1;
    PlacePlayer(server_.map, *server_.state.ClientSlots[0], "Host", 3, 3);
    // The host session is made last because it takes the state, network and map that the lines
    // above prepared.
    server_.host = std::make_unique<THostSession>(server_.state, server_.network, server_.map,
                                                  server_.fakes.Make());
  }

  // Each Process lives behind a unique_ptr, so references returned here stay valid when clients_
  // grows with later clients.
  Process& AddClient(const std::string& name, const std::string& password) {
    auto process = std::make_unique<Process>(false, dir_.Path());
    process->state.UserName = name;
    process->state.UserPassword = password;
    process->client = std::make_unique<TClientSession>(process->state, process->network,
                                                       process->map, process->fakes.Make());
    clients_.push_back(std::move(process));
    return *clients_.back();
  }

  // Connect only starts the exchange; nothing is handled until Pump or Tick reads the sockets.
  void Connect(Process& client) { client.client->Connect(kLoopback, server_.Port()); }

  // The server comes first and the clients follow in the order they were added; Pump and Tick
  // visit processes in this order.
  std::vector<Process*> All() {
    std::vector<Process*> all{&server_};
    for (auto& c : clients_) all.push_back(c.get());
    return all;
  }

  // Reads every socket until a whole round finds nothing and nothing more
  // arrives for a short while.
  void Pump() {
    // quiet counts rounds in a row that handled nothing and whose poll then timed out; two such
    // rounds end the pump, so it returns only after roughly 60 ms of silence.
    for (int quiet = 0; quiet < 2;) {
      size_t handled = 0;
      for (Process* p : All()) {
        if (p->deaf) continue;
        // Each socket is read until empty, so one round handles every datagram already queued for
        // that process.
        while (auto datagram = p->network.Receive()) {
          ++handled;
          // A dropped datagram still counts as handled, so the round that drops it is not taken as
          // quiet.
          if (p->loseFirst != 0 && p->lost == 0 && datagram->Length > 0 &&
              p->network.Buffer[0] == p->loseFirst) {
            ++p->lost;
            continue;
          }
          // Empty datagrams are not recorded but still go to HandleDatagram.
          if (datagram->Length > 0) {
            p->received.emplace_back(
                p->network.Buffer.begin(),
                p->network.Buffer.begin() + static_cast<ptrdiff_t>(datagram->Length));
          }
          HandleDatagram(p->state, p->network, p->Sessions(), *datagram);
        }
        // As the main loop does every pass; here the check is waited for.
        if (p->host) p->host->SettleLogins();
      }
      // Any handled datagram resets the count, since answers to it may still be on their way.
      if (handled > 0) {
        quiet = 0;
        continue;
      }
      // Deaf processes are left out, so traffic queued for them never keeps the pump awake.
      std::vector<pollfd> fds;
      for (Process* p : All()) {
        if (!p->deaf) fds.push_back({p->network.Descriptor(), POLLIN, 0});
      }
      // Only a timeout counts; a readable socket or a poll error sends the loop round again
      // without counting.
      if (poll(fds.data(), fds.size(), 30) == 0) ++quiet;
    }
  }

  // One simulated second: the host's steps of join transfer, every
  // process's network tick, then the traffic.
  void Tick() {
    // Deaf processes skip their ticks as well, so they send nothing, pings and answers included.
    for (Process* p : All()) {
      if (p->deaf) continue;
      if (p->host) {
        // kStepsPerSecond host steps stand for one second of join transfer before the network
        // tick.
        for (uint64_t step = 0; step < THostSession::kStepsPerSecond; ++step) p->host->Step();
      }
      if (p->host) p->host->NetworkTick();
      if (p->client) p->client->NetworkTick();
    }
    Pump();
  }

  // Tells whether SERVER_JOIN_DONE was ever received; the returned copy of the types is kept alive
  // by the const reference.
  bool InGame(Process& client) {
    const auto& types = client.TypesReceived();
    return std::find(types.begin(), types.end(), SERVER_JOIN_DONE) != types.end();
  }

  // Connects and drives ticks until the client is in the game.
  void Join(Process& client) {
    Connect(client);
    Pump();
    // Ten simulated seconds at most; the loop stops as soon as JOIN_DONE has arrived.
    for (int tick = 0; tick < 10 && !InGame(client); ++tick) Tick();
    ASSERT_TRUE(InGame(client)) << client.state.UserName;
  }

  // Lines take the "name: text" form that the tests compare against.
  std::vector<std::string> ChatTexts(const Process& p) const {
    std::vector<std::string> texts;
    for (const ChatLine& line : p.fakes.chat) texts.push_back(line.name + ": " + line.text);
    return texts;
  }

  ScratchDir dir_;
  Process server_;
  std::vector<std::unique_ptr<Process>> clients_;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(SessionIntegration, TwoClientsJoinThroughTheWholeSequenceAndSeeEachOther) {
  // Three shared items give three SERVER_OBJECT messages in the join sequence; the host's particle
  // adds none.
  for (int i = 0; i < 3; ++i) PlaceShared<TItem>(server_.map, 5 + i, 7);
  auto particle = std::make_unique<TParticle>();  // the host's own: never sent
  particle->CellX = particle->CellY = 9;
  std::unique_ptr<TObjekt> owned = std::move(particle);
  server_.map.Insert(owned);
  server_.fakes.dayTime = 7200;

  Process& alice = AddClient("Alice", "a");
  Join(alice);
  const std::vector<uint8_t> joinSequence{SERVER_JOIN_ACCEPT, SERVER_LOGIN_ACCEPT, SERVER_MAPNAME,
                                          SERVER_OBJECT,      SERVER_OBJECT,       SERVER_OBJECT,
                                          SERVER_ALL_SENT,    SERVER_DAYTIME,      SERVER_PLAYER,
                                          SERVER_NEW_PLAYER,  SERVER_JOIN_DONE};
  const auto types = alice.TypesReceived();
  ASSERT_GE(types.size(), joinSequence.size());
  // Only the prefix is compared, because later traffic may follow JOIN_DONE.
  EXPECT_EQ(std::vector<uint8_t>(types.begin(), types.begin() + joinSequence.size()), joinSequence);
  // Slot 0 belongs to the host, so the first joiner gets slot 1.
  EXPECT_EQ(alice.state.LocalSlot, 1);
  EXPECT_EQ(alice.fakes.mapsLoaded, std::vector<std::string>{"Town"});
  EXPECT_EQ(alice.fakes.dayTime, 7200u);
  EXPECT_EQ(alice.map.ObjectCount(), 5u);  // three items and two players
  EXPECT_EQ(alice.state.SlotCount, 2);
  ASSERT_NE(alice.SlotPlayer(0), nullptr);
  EXPECT_EQ(alice.SlotPlayer(0)->NameText(), "Host");
  ASSERT_NE(alice.SlotPlayer(1), nullptr);
  // The HUD is given only the client's own player, not the host's.
  EXPECT_EQ(alice.fakes.hudPlayers, std::vector<TPlayer*>{alice.SlotPlayer(1)});
  EXPECT_TRUE(Contains(ChatTexts(server_), "SERVER: Alice connected."));
  EXPECT_TRUE(Contains(ChatTexts(alice), "SERVER: Alice connected."));

  Process& bob = AddClient("Bob", "b");
  Join(bob);
  // Bob takes the next slot, and all three processes then count three slots.
  EXPECT_EQ(bob.state.LocalSlot, 2);
  EXPECT_EQ(bob.state.SlotCount, 3);
  EXPECT_EQ(alice.state.SlotCount, 3);
  EXPECT_EQ(server_.state.SlotCount, 3);
  ASSERT_NE(alice.SlotPlayer(2), nullptr);
  EXPECT_EQ(alice.SlotPlayer(2)->NameText(), "Bob");
  EXPECT_EQ(bob.SlotPlayer(1)->NameText(), "Alice");
  EXPECT_TRUE(Contains(ChatTexts(alice), "SERVER: Bob connected."));
  EXPECT_TRUE(fs::exists(dir_.Player("Alice")));
  EXPECT_TRUE(fs::exists(dir_.Player("Bob")));
}

TEST_F(SessionIntegration, ALostAnswerIsAskedForAgainAndTheJoinIsDoneOnce) {
  PlaceShared<TItem>(server_.map, 5, 7);
  PlaceShared<TItem>(server_.map, 6, 7);
  // Each type in turn is dropped once for a new client, and the join must still finish.
  const uint8_t lostTypes[] = {SERVER_LOGIN_ACCEPT, SERVER_MAPNAME,    SERVER_ALL_SENT,
                               SERVER_DAYTIME,      SERVER_NEW_PLAYER, SERVER_JOIN_DONE,
                               SERVER_JOIN_ACCEPT};
  int joined = 0;
  for (const uint8_t type : lostTypes) {
    SCOPED_TRACE(static_cast<int>(type));
    // Naming the client after the type's number keeps every joiner's account distinct.
    Process& client = AddClient("P" + std::to_string(type), "pw");
    client.loseFirst = type;
    Connect(client);
    Pump();
    // Simulated seconds: the clients' clocks move on and they look at their
    // waits, then every network tick runs.
    auto in = [&] {
      return client.client->JoinStep() == TClientSession::TJoinStep::InGame &&
             client.SlotPlayer(client.state.LocalSlot) != nullptr;
    };
    for (int second = 0; second < 40 && !in(); ++second) {
      for (auto& c : clients_) {
        // Every client's fake clock moves on by one simulated second before Watch looks at its
        // waits, including clients that joined earlier.
        c->fakes.now += 1'000'000;
        c->client->Watch();
      }
      Tick();
    }
    // lost == 1 proves the chosen type really arrived and was dropped, not merely left unsent.
    ASSERT_EQ(client.lost, 1);
    ASSERT_TRUE(in());
    ++joined;
    EXPECT_EQ(client.SlotPlayer(client.state.LocalSlot)->NameText(), client.state.UserName);
    EXPECT_EQ(client.fakes.mapsLoaded.size(), 1u);
    EXPECT_FALSE(client.state.QuitRequested);
    // One player on the host for each joiner, and one copy of the objects.
    EXPECT_EQ(server_.state.SlotCount, 1 + joined);
    EXPECT_EQ(server_.map.ObjectCount(), static_cast<size_t>(2 + 1 + joined));
    // Each client holds the two items and one player per slot it knows of.
    EXPECT_EQ(client.map.ObjectCount(),
              static_cast<size_t>(2) + static_cast<size_t>(client.state.SlotCount));
  }
  // A second later everyone sees everyone.
  Tick();
  for (auto& c : clients_) {
    EXPECT_EQ(c->state.SlotCount, 1 + joined) << c->state.UserName;
    // Every slot filled on the host must have a player on every client.
    for (uint16_t id = 0; id < kMaxClientSlots; ++id) {
      if (server_.state.ClientSlots[id]) {
        EXPECT_NE(c->SlotPlayer(id), nullptr) << id;
      }
    }
  }
}

class JoinedSession : public SessionIntegration {
 protected:
  // After SetUp Alice holds slot 1 and Bob slot 2, and both have received JOIN_DONE.
  void SetUp() override {
    alice_ = &AddClient("Alice", "a");
    Join(*alice_);
    bob_ = &AddClient("Bob", "b");
    Join(*bob_);
  }
  Process* alice_ = nullptr;
  Process* bob_ = nullptr;
};

TEST_F(JoinedSession, KeyChangesReachEveryoneInTheHostsOrder) {
  alice_->client->SendKey(5, true);
  // A client's key takes effect locally only when the host relays it back.
  EXPECT_EQ(alice_->state.ClientSlots[1]->Keys[5], 0);  // not before the relay
  bob_->client->SendKey(6, true);
  alice_->client->SendKey(5, false);
  bob_->client->SendKey(7, true);
  alice_->client->SendKey(8, true);
  // The host sets its own key directly, then tells the peers.
  server_.state.ClientSlots[0]->Keys[9] = 1;
  server_.host->SendKeyToPeers(9, true);
  Pump();

  auto keys = [](const Process& p) {
    std::vector<Bytes> out;
    for (const Bytes& b : p.received) {
      if (b[0] == KEY_DOWN || b[0] == KEY_UP) out.push_back(b);
    }
    return out;
  };
  // Five client keys and the host's key make six relayed messages; Alice also receives her own,
  // and Bob sees the same order.
  EXPECT_EQ(keys(*alice_).size(), 6u);
  EXPECT_EQ(keys(*alice_), keys(*bob_));
  for (Process* p : All()) {
    // Key 5 was pressed and then released, so it ends at 0 everywhere.
    EXPECT_EQ(p->state.ClientSlots[1]->Keys[5], 0);
    EXPECT_EQ(p->state.ClientSlots[1]->Keys[8], 1);
    EXPECT_EQ(p->state.ClientSlots[2]->Keys[6], 1);
    EXPECT_EQ(p->state.ClientSlots[2]->Keys[7], 1);
    EXPECT_EQ(p->state.ClientSlots[0]->Keys[9], 1);
  }
}

TEST_F(JoinedSession, ChatIsShownOnAllThree) {
  alice_->client->SendChat("hello");
  Pump();
  server_.host->SendChatToPeers("welcome");
  Pump();
  for (Process* p : All()) EXPECT_TRUE(Contains(ChatTexts(*p), "Alice: hello"));
  EXPECT_TRUE(Contains(ChatTexts(*alice_), "Host: welcome"));
  EXPECT_TRUE(Contains(ChatTexts(*bob_), "Host: welcome"));
}

TEST_F(JoinedSession, FiveAnnouncedBulletsArriveUnderTheHostsIds) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 5; ++i) {
    auto bullet = std::make_unique<TBullet>();
    bullet->CellX = static_cast<uint16_t>(10 + i);
    bullet->CellY = 12;
    bullet->Replicated = true;
    // Registering assigns the ID that the announcement carries and that clients must reuse.
    ASSERT_TRUE(server_.map.RegisterObject(*bullet));
    server_.host->AnnounceObject(*bullet, 100);
    // The ID is read before ownership moves into the map.
    ids.push_back(bullet->ID);
    std::unique_ptr<TObjekt> owned = std::move(bullet);
    server_.map.Insert(owned);
  }
  Pump();
  for (Process* p : {alice_, bob_}) {
    for (int i = 0; i < 5; ++i) {
      const TObjekt* seen = p->map.ObjectByID(ids[static_cast<size_t>(i)]);
      ASSERT_NE(seen, nullptr);
      EXPECT_EQ(seen->ClassCode, kBulletCode);
      EXPECT_EQ(seen->CellX, 10 + i);
    }
  }
}

TEST_F(JoinedSession, PlayerStateCorrectsAClientsCopy) {
  TPlayer* onHost = server_.SlotPlayer(1);
  onHost->Health = 11;
  TPlayer* onBob = bob_->SlotPlayer(1);
  // The object is unlinked before its cell changes and linked again after, so Bob's cell lists
  // stay consistent.
  bob_->map.UnlinkFromCell(*onBob);
  onBob->CellX = 30;
  onBob->CellY = 31;
  onBob->Health = 1;
  bob_->map.AppendToCell(*onBob);
  Tick();
  // The host's state corrects the existing object in place instead of replacing it, and leaves the
  // old cell empty.
  EXPECT_EQ(bob_->SlotPlayer(1), onBob);
  EXPECT_EQ(onBob->CellX, onHost->CellX);
  EXPECT_EQ(onBob->CellY, onHost->CellY);
  EXPECT_EQ(onBob->Health, 11);
  EXPECT_EQ(bob_->map.CellHead(30, 31), nullptr);
}

TEST_F(JoinedSession, SilentClientTimesOutAfterTwentyOneTicks) {
  alice_->deaf = true;
  // Twenty unanswered seconds are not yet enough to drop Alice.
  for (int tick = 1; tick <= 20; ++tick) Tick();
  EXPECT_NE(server_.state.ClientSlots[1], nullptr);
  Tick();  // the 21st unanswered ping goes out
  EXPECT_NE(server_.state.ClientSlots[1], nullptr);
  // Removal comes on the 22nd tick, one after the 21st ping.
  Tick();
  EXPECT_EQ(server_.state.ClientSlots[1], nullptr);
  EXPECT_EQ(bob_->state.ClientSlots[1], nullptr);
  EXPECT_NE(server_.state.ClientSlots[2], nullptr);  // Bob answered every ping
  EXPECT_TRUE(Contains(ChatTexts(server_), "SERVER: (1)Alice timed out"));
  EXPECT_TRUE(Contains(ChatTexts(*bob_), "SERVER: Alice disconnected."));
}

TEST_F(JoinedSession, DisconnectWhileSomeoneMerelyWaitsRemovesAtOnce) {
  // Kills set on the host must reach Alice's player file when she disconnects.
  server_.SlotPlayer(1)->Kills = 4;
  Process& carol = AddClient("Carol", "c");
  // Carol stays in the join queue because she never reads her socket.
  carol.deaf = true;  // joins, then never answers
  Connect(carol);
  Pump();
  // Alice's disconnect frees her slot at once even though Carol is waiting in the queue.
  alice_->client->SendDisconnect();
  Pump();
  EXPECT_EQ(ReadPlayerFile(dir_.Player("Alice"))->Kills, 4u);
  EXPECT_EQ(server_.state.ClientSlots[1], nullptr);
  EXPECT_EQ(bob_->state.ClientSlots[1], nullptr);
  EXPECT_TRUE(Contains(ChatTexts(*bob_), "SERVER: Alice disconnected."));
  for (int tick = 1; tick <= 21; ++tick) Tick();
  // Carol never logged in, so she has no login name to show.
  EXPECT_TRUE(Contains(ChatTexts(server_), "SERVER: (3) timed out on connect"));
  EXPECT_EQ(server_.host->QueueLength(), 0);
}

TEST_F(JoinedSession, ForeignKeyDownIsIgnoredAndNotRelayed) {
  RawPeer mallory;
  // Key messages for slots 1 and 2 from an address that belongs to no session must change nothing
  // and be relayed to no one.
  mallory.Send(server_.Port(), KeyMessage(true, 1, 5));
  mallory.Send(server_.Port(), KeyMessage(true, 2, 5));
  Pump();
  EXPECT_EQ(server_.state.ClientSlots[1]->Keys[5], 0);
  EXPECT_EQ(server_.state.ClientSlots[2]->Keys[5], 0);
  for (Process* p : {alice_, bob_}) {
    EXPECT_TRUE(std::none_of(p->received.begin(), p->received.end(),
                             [](const Bytes& b) { return b[0] == KEY_DOWN; }));
  }
  // Nor do clients listen to anyone but their host.
  mallory.Send(bob_->Port(), TextMessage(DENY_LOGIN, "go away"));
  Pump();
  EXPECT_TRUE(bob_->fakes.messageBoxes.empty());
}

TEST_F(JoinedSession, StatusQueryIsAnsweredAndTheBufferSizeRuleHolds) {
  RawPeer browser;
  // MaxPlayers 16 shows up as the 16 in the expected reply, which ends with the map name.
  server_.state.MaxPlayers = 16;
  browser.Send(server_.Port(), {SERVER_QUERY});
  Pump();
  EXPECT_EQ(browser.Drain(), (std::vector<Bytes>{{SERVER_INFO, 3, 0, 16, 0, 'T', 'o', 'w', 'n'}}));
  // Clients do not answer status queries.
  browser.Send(alice_->Port(), {SERVER_QUERY});
  Pump();
  EXPECT_TRUE(browser.Drain(50).empty());

  // A datagram exactly kBufferSize long is still handled; one byte longer gets no answer.
  Bytes largest(TNetwork::kBufferSize, 0);
  largest[0] = SERVER_QUERY;
  browser.Send(server_.Port(), largest);
  Pump();
  EXPECT_EQ(browser.Drain().size(), 1u);
  largest.push_back(0);  // 32,769 bytes
  browser.Send(server_.Port(), largest);
  Pump();
  EXPECT_TRUE(browser.Drain(50).empty());

  // The largest chat line, 32,765 bytes of text after the header, is cut.
  alice_->network.Buffer[0] = CHAT;
  alice_->network.Buffer[1] = 1;
  alice_->network.Buffer[2] = 0;
  std::fill(alice_->network.Buffer.begin() + 3, alice_->network.Buffer.end(), 'z');
  alice_->network.SendBuffer(TNetwork::kBufferSize);
  Pump();
  for (Process* p : All()) {
    ASSERT_FALSE(p->fakes.chat.empty());
    EXPECT_EQ(p->fakes.chat.back().name, "Alice");
    // The host cuts the text to kChatTextLimit before showing and relaying it, so all three
    // processes see the same shortened line.
    EXPECT_EQ(p->fakes.chat.back().text, std::string(THostSession::kChatTextLimit, 'z'));
  }
}

TEST_F(SessionIntegration, PumpHandlesAtMostItsShareOfAFlood) {
  RawPeer browser;
  for (int i = 0; i < 5; ++i) browser.Send(server_.Port(), {SERVER_QUERY});
  pollfd p{server_.network.Descriptor(), POLLIN, 0};
  // Waiting until the socket is readable ensures at least one query has arrived before the timed
  // loop starts.
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  const auto start = std::chrono::steady_clock::now();
  size_t handled = 0;
  while (handled < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    // Each call is given only the remaining budget, so the three calls together handle exactly
    // three.
    handled += PumpDatagrams(server_.state, server_.network, server_.Sessions(), 3 - handled);
  }
  EXPECT_EQ(handled, 3u);
  // Without a limit the pump handles the two queries still waiting.
  EXPECT_EQ(PumpDatagrams(server_.state, server_.network, server_.Sessions()), 2u);
  EXPECT_EQ(browser.Drain().size(), 5u);

  // A pump whose time is up stops after the datagram it was handling.
  for (int i = 0; i < 4; ++i) browser.Send(server_.Port(), {SERVER_QUERY});
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  int asked = 0;
  // The counter outlives each call, so from its second question onward time is always up and each
  // further call handles one datagram.
  const auto timeUpAtSecond = [&] { return ++asked >= 2; };
  handled = 0;
  // start is reused, so this loop's four-second bound counts from the first part of the test.
  while (handled < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
    handled +=
        PumpDatagrams(server_.state, server_.network, server_.Sessions(), 4096, timeUpAtSecond);
  }
  EXPECT_EQ(handled, 2u);
  EXPECT_EQ(browser.Drain().size(), 2u);
  EXPECT_EQ(PumpDatagrams(server_.state, server_.network, server_.Sessions()), 2u);
}

TEST_F(SessionIntegration, FullServerRefusesTheSecondClient) {
  // Two places are filled by the host and Alice, so Bob is refused.
  server_.state.MaxPlayers = 2;
  Process& alice = AddClient("Alice", "a");
  Join(alice);
  Process& bob = AddClient("Bob", "b");
  Connect(bob);
  Pump();
  EXPECT_EQ(bob.fakes.messageBoxes, std::vector<std::string>{"DENY_JOIN: Server full"});
  EXPECT_TRUE(bob.state.QuitRequested);
  // The refused client never takes a slot.
  EXPECT_EQ(server_.state.SlotCount, 2);
}

TEST_F(SessionIntegration, ThreeClientsQueueAndHearTheirPositions) {
  Process& first = AddClient("First", "1");
  Process& second = AddClient("Second", "2");
  Process& third = AddClient("Third", "3");
  // All three connect before any datagram is handled, so they queue together.
  for (Process* p : {&first, &second, &third}) Connect(*p);
  Pump();
  // The first is given slot 1 at once while still counted in the queue of three.
  EXPECT_EQ(first.state.LocalSlot, 1);
  EXPECT_EQ(server_.host->QueueLength(), 3);
  EXPECT_NE(server_.host->FindQueued(2), nullptr);
  EXPECT_NE(server_.host->FindQueued(3), nullptr);
  Tick();
  // Queue positions reach the waiting clients only after a tick.
  EXPECT_EQ(ChatTexts(second), std::vector<std::string>{"SERVER: Entered JoinQueue: 2 of 3"});
  EXPECT_EQ(ChatTexts(third), std::vector<std::string>{"SERVER: Entered JoinQueue: 3 of 3"});
  for (int tick = 0; tick < 10 && !InGame(third); ++tick) Tick();
  EXPECT_TRUE(InGame(first));
  EXPECT_TRUE(InGame(second));
  EXPECT_TRUE(InGame(third));
  EXPECT_EQ(third.state.LocalSlot, 3);
  EXPECT_EQ(third.state.SlotCount, 4);
}

TEST_F(SessionIntegration, TheNameDefaultIsRefused) {
  Process& client = AddClient("Default", "");
  Connect(client);
  Pump();
  EXPECT_EQ(client.fakes.messageBoxes,
            std::vector<std::string>{"DENY_LOGIN: Illegal Username: Default"});
  EXPECT_TRUE(client.state.QuitRequested);
  // The refused name never enters the join queue.
  EXPECT_EQ(server_.host->QueueLength(), 0);
}

TEST_F(SessionIntegration, NewAccountThenAWrongPassword) {
  Process& first = AddClient("Carol", "secret");
  Join(first);
  const auto saved = ReadPlayerFile(dir_.Player("Carol"));
  ASSERT_NE(saved, nullptr);
  // A new account is stored with its password hashed, and the hash still opens with the password
  // given.
  EXPECT_TRUE(IsHashedField(saved->Password));
  EXPECT_TRUE(FieldOpens(saved->Password, "secret"));

  // Carol's first session ends before the second connection tries another password.
  first.client->SendDisconnect();
  Pump();
  Process& second = AddClient("Carol", "guess");
  Connect(second);
  Pump();
  EXPECT_EQ(second.fakes.messageBoxes, std::vector<std::string>{"DENY_LOGIN: wrong Password"});
  EXPECT_TRUE(second.state.QuitRequested);
}

TEST_F(SessionIntegration, PlainFormPlayerFileIsAcceptedAndRewrittenHashed) {
  // An existing file stores its password in plain form, with position 20, 21.
  WritePlayerFile(dir_.Player("Dave"), "Dave", PlainField("pw1"), 20, 21);
  Process& dave = AddClient("Dave", "pw1");
  Join(dave);
  // Dave starts at the position stored in his file.
  EXPECT_EQ(dave.SlotPlayer(1)->CellX, 20);
  const auto rewritten = ReadPlayerFile(dir_.Player("Dave"));
  // Once the plain password is accepted, the file is written again with the hashed form.
  EXPECT_TRUE(IsHashedField(rewritten->Password));
  EXPECT_TRUE(FieldOpens(rewritten->Password, "pw1"));
}

}  // namespace
