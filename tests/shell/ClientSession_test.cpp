// The client side of the protocol against a recording endpoint: the answers
// of the join sequence and their repeats, map names, objects and players from
// records, state corrections, refusals, a silent host, notices, trust and
// hostile datagrams.
#include "shell/ClientSessionU.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "shell/NetSessionTestSupport.h"
#include "world/WorldTestSupport.h"

namespace {

using namespace nettest;

// The host's address and port: every answer is expected to go here, and later tests deliver the
// same datagrams from another address or port to show that only this pair is heard.
const std::string kHost = "10.0.0.1";
constexpr uint16_t kHostPort = 1910;

// Members are declared so each exists before the one built from it: map_ before fakes_, which
// takes it, and sent_ before network_, whose recording endpoint appends to it. Every session made
// by Restart shares state_, network_ and map_, so slots and objects left by one loop case remain
// for the next.
class ClientSessionTest : public ::testing::Test {
 protected:
  // The name and password are set before Restart, and the login the host's accept draws must carry
  // them. The map is sized and marked ready afterwards; its 40 x 40 size is what makes column 40
  // one past the edge in the later tests.
  ClientSessionTest()
      : map_(false),
        fakes_(map_),
        network_(false, 1911, 4096, 8000, std::make_unique<RecordingEndpoint>(sent_)) {
    state_.NetMode = true;
    state_.UserName = "Alice";
    state_.UserPassword = "pw";
    Restart();
    map_.SetSize(40, 40);
    map_.MapReady = true;
  }

  // A fresh session that has just sent CLIENT_JOIN.
  void Restart() {
    // Each call replaces the session but keeps the shared state. QuitRequested is cleared because
    // a previous case may have ended the game. sent_ is cleared so the CLIENT_JOIN from Connect is
    // not counted as an answer.
    client_ = std::make_unique<TClientSession>(state_, network_, map_, fakes_.Make());
    client_->Connect(kHost, kHostPort);
    state_.QuitRequested = false;
    sent_.clear();
  }

  // The host's answers that take a fresh session to the given step, slot 3.
  static std::vector<Bytes> AnswersUpTo(TClientSession::TJoinStep step) {
    using Step = TClientSession::TJoinStep;
    // The order matters: each answer moves the session one step. The bytes 3, 0 are slot 3 as two
    // bytes, low byte first, which is why every later request is expected to carry slot 3.
    const std::vector<Bytes> answers{{SERVER_JOIN_ACCEPT, 3, 0},
                                     {SERVER_LOGIN_ACCEPT},
                                     TextMessage(SERVER_MAPNAME, "Town"),
                                     {SERVER_ALL_SENT}};
    // The step is reached after this many answers. For example, RequestAll needs the join accept,
    // the login accept and the map name, which is 3. Any step not listed gets all four.
    const size_t count = step == Step::Join             ? 0
                         : step == Step::Login          ? 1
                         : step == Step::MaxDown        ? 2
                         : step == Step::RequestAll     ? 3
                         : step == Step::RequestPlayers ? 4
                                                        : answers.size();
    return std::vector<Bytes>(answers.begin(), answers.begin() + static_cast<ptrdiff_t>(count));
  }
  // Asserts the step was really reached, then clears sent_ so that the answers sent on the way are
  // not counted as the case's own.
  void Reach(TClientSession::TJoinStep step) {
    for (const Bytes& answer : AnswersUpTo(step)) Deliver(answer);
    ASSERT_EQ(client_->JoinStep(), step);
    sent_.clear();
  }
  // The clock is in microseconds, so 2'000'000 is the two-second repeat delay. The session only
  // looks at the time when Watch is called, so the clock is always set before the call.
  void WatchAt(int64_t microseconds) {
    fakes_.now = microseconds;
    client_->Watch();
  }

  // Routes the datagram through the shared delivery helper with a client session and no server
  // session. The source defaults to the host, so that a test only has to name a source when it
  // means to spoof one.
  void Deliver(const Bytes& bytes, const std::string& host = kHost, uint16_t port = kHostPort) {
    DeliverTo(state_, network_, TNetSessions{nullptr, client_.get()}, bytes, host, port);
  }

  // Gives empty bytes when nothing was sent, so that a comparison fails rather than reading past
  // the end.
  Bytes LastSent() const { return sent_.empty() ? Bytes{} : sent_.back().bytes; }

  // The header depends on the type. SERVER_PLAYER adds the 256 key bytes after the slot, and
  // SERVER_PLAYER_STATE adds four zero bytes. Any other type is followed by the record straight
  // after type and slot.
  static Bytes PlayerMessage(uint8_t type, uint16_t slot, const TPlayer& player,
                             const std::array<uint8_t, 256>& keys = {}) {
    Bytes header = SlotMessage(type, slot);
    if (type == SERVER_PLAYER) header.insert(header.end(), keys.begin(), keys.end());
    if (type == SERVER_PLAYER_STATE) header.insert(header.end(), {0, 0, 0, 0});
    return RecordMessage(header, player);
  }
  static std::unique_ptr<TPlayer> MakePlayer(const std::string& name, int cellX, int cellY) {
    auto player = std::make_unique<TPlayer>();
    player->SetName(name);
    player->CellX = static_cast<uint16_t>(cellX);
    player->CellY = static_cast<uint16_t>(cellY);
    return player;
  }
  // The id goes in as four bytes, low byte first; for example, 500 becomes F4 01 00 00. Four zero
  // bytes follow before the record.
  static Bytes ObjectCreated(uint32_t id, const TObjekt& object) {
    Bytes header{SERVER_OBJECT_CREATED};
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<uint8_t>(id >> (8 * i)));
    header.insert(header.end(), {0, 0, 0, 0});
    return RecordMessage(header, object);
  }

  TMap map_;
  FakeServices fakes_;
  std::vector<RecordingEndpoint::Sent> sent_;
  TNetwork network_;
  TGameState state_;
  std::unique_ptr<TClientSession> client_;
};

// Each case is a single datagram from the host, and it must draw exactly one reply, addressed to
// the host's address and port.
TEST_F(ClientSessionTest, EveryJoinStepIsAnsweredToTheHostWithTheAssignedSlot) {
  struct Step {
    Bytes received;
    Bytes answer;
  };
  const Step steps[] = {
      // While waiting the client has no slot yet; the host knows it by its source.
      {{SERVER_QUEUE_POSITION, 3, 2}, SlotMessage(CLIENT_ALIVE, 0)},
      {{SERVER_JOIN_ACCEPT, 3, 0}, LoginMessage(3, "Alice", "pw")},
      {{SERVER_LOGIN_ACCEPT}, MaxDownMessage(3, 8000)},
      {{SERVER_MAPNAME, 'T', 'o', 'w', 'n', 0, 'x', 'y'}, SlotMessage(CLIENT_REQUEST_ALL, 3)},
      {{SERVER_ALL_SENT}, SlotMessage(CLIENT_REQUEST_PLAYERS, 3)},
      {{SERVER_PING}, SlotMessage(CLIENT_ALIVE, 3)},
  };
  for (const Step& step : steps) {
    sent_.clear();
    Deliver(step.received);
    ASSERT_EQ(sent_.size(), 1u) << int(step.received[0]);
    EXPECT_EQ(sent_[0].bytes, step.answer) << int(step.received[0]);
    EXPECT_EQ(sent_[0].host, kHost);
    EXPECT_EQ(sent_[0].port, kHostPort);
  }
  EXPECT_EQ(state_.LocalSlot, 3);
  // The map name datagram carries x and y after its zero byte, and these must not reach the
  // loader.
  EXPECT_EQ(fakes_.mapsLoaded, std::vector<std::string>{"Town"});  // only up to the zero byte

  sent_.clear();
  // Day time is four bytes, low first: 0x10 + 0x0E * 256 = 3600.
  Deliver({SERVER_DAYTIME, 0x10, 0x0E, 0, 0});
  EXPECT_EQ(fakes_.dayTime, 3600u);
  // The join's last notice, which draws no reply.
  Deliver({SERVER_JOIN_DONE});
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ClientSessionTest, MapThatCannotLoadIsAnsweredWithNoMapShownAndEndsTheGame) {
  using Step = TClientSession::TJoinStep;
  // Names with a path separator, a parent step or a drive never reach the loader, as the loaded
  // list below shows. The other three do reach it, and the fake loader fails them.
  const std::string names[] = {"../Town", "Maps/Town", "Maps\\Town",         "C:Town",
                               "Missing", "",          std::string(300, 'M')};
  for (const std::string& name : names) {
    Restart();
    Reach(Step::MaxDown);
    fakes_.messageBoxes.clear();
    Deliver(TextMessage(SERVER_MAPNAME, name));
    ASSERT_EQ(sent_.size(), 1u) << name;
    EXPECT_EQ(sent_[0].bytes, SlotMessage(CLIENT_NOMAP, 3)) << name;
    ASSERT_EQ(fakes_.messageBoxes.size(), 1u) << name;
    // The box shows at most 64 characters of the name, so the 300-character name appears as 64
    // characters.
    EXPECT_EQ(fakes_.messageBoxes[0],
              "The server's map could not be loaded: " + name.substr(0, 64));
    EXPECT_TRUE(state_.QuitRequested) << name;
    EXPECT_EQ(client_->JoinStep(), Step::Ended);
    // Nothing more goes out while the game closes.
    WatchAt(fakes_.now + 10'000'000);
    Deliver({SERVER_PING});
    EXPECT_EQ(sent_.size(), 1u) << name;
  }
  EXPECT_EQ(fakes_.mapsLoaded, (std::vector<std::string>{"Missing", "", std::string(300, 'M')}));

  // A loader that raises: logged, and the same answer.
  TNetServices throwing = fakes_.Make();
  // The loader throws instead of returning false; the error is logged and the session ends just as
  // it does for a plain failure.
  throwing.loadMap = [](const std::string&) -> bool { throw std::runtime_error("bad layer"); };
  // A fresh session with these services, taken to the map step from the start.
  client_ = std::make_unique<TClientSession>(state_, network_, map_, throwing);
  client_->Connect(kHost, kHostPort);
  Reach(Step::MaxDown);
  Deliver(TextMessage(SERVER_MAPNAME, "Town"));
  EXPECT_EQ(LastSent(), SlotMessage(CLIENT_NOMAP, 3));
  EXPECT_EQ(fakes_.errors.size(), 1u);
  EXPECT_EQ(client_->JoinStep(), Step::Ended);
}

TEST_F(ClientSessionTest, EachJoinStepIsRepeatedWhileItsAnswerIsOverdue) {
  using Step = TClientSession::TJoinStep;
  // An item at cell 4, 4 lies inside the map, so its record counts as the host making progress at
  // RequestAll.
  TItem item;
  item.CellX = item.CellY = 4;
  struct Case {
    Step step;
    Bytes request;
    // A sign that the host is working on the step (none: empty).
    Bytes progress;
  };
  // RequestPlayers appears twice so that two kinds of progress, day time and another slot's
  // player, are each shown to restart the wait.
  const Case cases[] = {
      {Step::Join, {CLIENT_JOIN}, {SERVER_QUEUE_POSITION, 3, 2}},
      {Step::Login, LoginMessage(3, "Alice", "pw"), {}},
      {Step::MaxDown, MaxDownMessage(3, 8000), {}},
      {Step::RequestAll, SlotMessage(CLIENT_REQUEST_ALL, 3), RecordMessage({SERVER_OBJECT}, item)},
      {Step::RequestPlayers, SlotMessage(CLIENT_REQUEST_PLAYERS, 3), {SERVER_DAYTIME, 0, 0, 0, 0}},
      {Step::RequestPlayers, SlotMessage(CLIENT_REQUEST_PLAYERS, 3),
       PlayerMessage(SERVER_PLAYER, 1, *MakePlayer("Bob", 2, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    // The clock goes back to zero before Restart, so each case's first deadline falls at two
    // seconds.
    fakes_.now = 0;
    Restart();
    Reach(c.step);
    WatchAt(1'999'999);
    EXPECT_TRUE(sent_.empty());
    // Two seconds without the answer: the same request again, and again
    // two seconds later.
    for (const int64_t due : {2'000'000, 4'000'000}) {
      WatchAt(due - 1);
      EXPECT_TRUE(sent_.empty());
      WatchAt(due);
      ASSERT_EQ(sent_.size(), 1u);
      EXPECT_EQ(sent_[0].bytes, c.request);
      EXPECT_EQ(sent_[0].host, kHost);
      sent_.clear();
    }
    if (!c.progress.empty()) {
      // The wait starts over with every sign of progress.
      WatchAt(5'000'000);
      Deliver(c.progress);
      // A waiting client answers its queue position at once (it is still
      // there); no other sign of progress is answered.
      if (c.progress[0] == SERVER_QUEUE_POSITION) {
        ASSERT_EQ(sent_.size(), 1u);
        EXPECT_EQ(sent_[0].bytes[0], CLIENT_ALIVE);
        sent_.clear();
      }
      WatchAt(6'999'999);
      EXPECT_TRUE(sent_.empty());
      WatchAt(7'000'000);
      EXPECT_EQ(LastSent(), c.request);
    }
    EXPECT_EQ(client_->JoinStep(), c.step);
  }

  // In the game nothing is repeated.
  state_.LocalSlot = 3;
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 3, *MakePlayer("Alice", 2, 2)));
  EXPECT_EQ(client_->JoinStep(), Step::InGame);
  sent_.clear();
  // Twenty seconds is past many repeat delays but short of the thirty-second silence limit, so
  // nothing at all is expected.
  WatchAt(fakes_.now + 20'000'000);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ClientSessionTest, LateCopiesOfAnswersAreNotAnsweredAgain) {
  using Step = TClientSession::TJoinStep;
  // An accept for a repeated join is answered with the login again.
  Deliver({SERVER_JOIN_ACCEPT, 3, 0});
  sent_.clear();
  // The session is at Login, so a copy of the accept still draws the login; the host may not have
  // received the first one.
  Deliver({SERVER_JOIN_ACCEPT, 3, 0});
  EXPECT_EQ(LastSent(), LoginMessage(3, "Alice", "pw"));

  // This list starts with the join accept again, which draws another login; that send is cleared
  // below.
  for (const Bytes& answer : AnswersUpTo(Step::RequestPlayers)) Deliver(answer);
  ASSERT_EQ(client_->JoinStep(), Step::RequestPlayers);
  sent_.clear();
  // Every earlier answer again, as a slow link may bring a copy late.
  for (const Bytes& answer : AnswersUpTo(Step::RequestPlayers)) Deliver(answer);
  EXPECT_TRUE(sent_.empty());
  // The map name came again but was loaded only once.
  EXPECT_EQ(fakes_.mapsLoaded, std::vector<std::string>{"Town"});
  EXPECT_EQ(state_.LocalSlot, 3);
  EXPECT_EQ(client_->JoinStep(), Step::RequestPlayers);

  // SERVER_JOIN_DONE ends the repeats even when our own player was lost.
  Deliver({SERVER_JOIN_DONE});
  EXPECT_EQ(client_->JoinStep(), Step::InGame);
  // An answer from the join arriving after the session is in the game draws no request.
  Deliver({SERVER_ALL_SENT});
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ClientSessionTest, AStateForASlotWeLackBringsThatPlayerIn) {
  using Step = TClientSession::TJoinStep;
  Reach(Step::RequestPlayers);
  // Slot 5 is empty here; the state record creates the player in it and places it on its cell.
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 5, *MakePlayer("Bob", 4, 4)));
  ASSERT_NE(state_.ClientSlots[5], nullptr);
  TPlayer* bob = state_.ClientSlots[5]->Player.Get();
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->NameText(), "Bob");
  EXPECT_EQ(state_.ClientSlots[5]->ID, 5);
  EXPECT_EQ(CellList(map_, 4, 4), std::vector<TObjekt*>{bob});
  // Another slot's player gets no HUD, and the step stays where it was.
  EXPECT_TRUE(fakes_.hudPlayers.empty());
  EXPECT_EQ(client_->JoinStep(), Step::RequestPlayers);
  // The next state corrects the same player.
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 5, *MakePlayer("Bob", 6, 4)));
  EXPECT_EQ(state_.ClientSlots[5]->Player.Get(), bob);
  EXPECT_EQ(bob->CellX, 6);

  // Our own, when its SERVER_NEW_PLAYER was lost: the widgets, and the join
  // is over.
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 3, *MakePlayer("Alice", 2, 2)));
  ASSERT_NE(state_.ClientSlots[3], nullptr);
  EXPECT_EQ(fakes_.hudPlayers, std::vector<TPlayer*>{state_.ClientSlots[3]->Player.Get()});
  EXPECT_EQ(client_->JoinStep(), Step::InGame);
  EXPECT_EQ(state_.SlotCount, 2);
  // The two players are the only objects on the map.
  EXPECT_EQ(map_.ObjectCount(), 2u);

  // Records the map cannot take, and slots past the table, bring no one.
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 7, *MakePlayer("Eve", 40, 1)));
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 1024, *MakePlayer("Eve", 1, 1)));
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 65535, *MakePlayer("Eve", 1, 1)));
  EXPECT_EQ(state_.SlotCount, 2);
  EXPECT_EQ(map_.ObjectCount(), 2u);
  EXPECT_TRUE(fakes_.chat.empty());
}

TEST_F(ClientSessionTest, AHostSilentForThirtySecondsEndsTheGameWhileJoiningOrPlaying) {
  using Step = TClientSession::TJoinStep;
  for (const Step step : {Step::Join, Step::RequestAll, Step::InGame}) {
    SCOPED_TRACE(static_cast<int>(step));
    fakes_.now = 0;
    Restart();
    fakes_.messageBoxes.clear();
    if (step == Step::InGame) {
      Reach(Step::RequestPlayers);
      state_.LocalSlot = 3;
      Deliver(PlayerMessage(SERVER_NEW_PLAYER, 3, *MakePlayer("Alice", 2, 2)));
    } else {
      Reach(step);
    }
    // Heard at 5 s; others' datagrams are no sign of the host.
    fakes_.now = 5'000'000;
    Deliver({SERVER_PING});
    fakes_.now = 20'000'000;
    Deliver({SERVER_PING}, "10.0.0.2");
    WatchAt(34'999'999);
    EXPECT_TRUE(fakes_.messageBoxes.empty());
    EXPECT_FALSE(state_.QuitRequested);
    WatchAt(35'000'000);
    EXPECT_EQ(fakes_.messageBoxes,
              std::vector<std::string>{"Connection lost: no answer from the server"});
    EXPECT_TRUE(state_.QuitRequested);
    EXPECT_EQ(client_->JoinStep(), Step::Ended);
    sent_.clear();
    // After the end, a ping draws no reply and the box is not shown again.
    WatchAt(40'000'000);
    Deliver({SERVER_PING});
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(fakes_.messageBoxes.size(), 1u);
  }
}

TEST_F(ClientSessionTest, ObjectRecordsBecomeMapObjectsWithoutIds) {
  TItem item;
  item.CellX = 4;
  item.CellY = 6;
  item.Mass = 1234;
  Deliver(RecordMessage({SERVER_OBJECT}, item));
  const auto list = CellList(map_, 4, 6);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->ClassCode, kItemCode);
  EXPECT_EQ(list[0]->Mass, 1234);
  // Plain object records carry no id, so the map object keeps 0.
  EXPECT_EQ(list[0]->ID, 0);

  // Records the map cannot take are dropped whole.
  TItem outside;
  outside.CellX = 40;  // one past the last column
  // The cut record lacks its final byte. The unknown record has its first record byte, straight
  // after the type, replaced with 99. The status bar is a record of a type the map does not take.
  Bytes cut = RecordMessage({SERVER_OBJECT}, item);
  cut.pop_back();
  Bytes unknown = RecordMessage({SERVER_OBJECT}, item);
  unknown[1] = 99;
  TStatusBar widget;
  const Bytes hostile[] = {RecordMessage({SERVER_OBJECT}, outside), cut, unknown,
                           RecordMessage({SERVER_OBJECT}, widget)};
  for (const Bytes& b : hostile) Deliver(b);
  EXPECT_EQ(map_.ObjectCount(), 1u);
}

TEST_F(ClientSessionTest, PlayerRecordsFillSlotsAndAReplacedSlotLeavesNoSecondPlayer) {
  std::array<uint8_t, 256> keys{};
  keys[4] = 255;
  // Only the value 255 is stored as a pressed key (1); any other value, such as 7 here, is stored
  // as 0.
  keys[5] = 7;  // only 255 counts as pressed
  Deliver(PlayerMessage(SERVER_PLAYER, 2, *MakePlayer("Bob", 5, 5), keys));
  ASSERT_NE(state_.ClientSlots[2], nullptr);
  EXPECT_EQ(state_.SlotCount, 1);
  EXPECT_EQ(state_.ClientSlots[2]->ID, 2);
  EXPECT_EQ(state_.ClientSlots[2]->Keys[4], 1);
  EXPECT_EQ(state_.ClientSlots[2]->Keys[5], 0);
  ASSERT_NE(state_.ClientSlots[2]->Player.Get(), nullptr);
  EXPECT_EQ(state_.ClientSlots[2]->Player.Get()->NameText(), "Bob");
  EXPECT_TRUE(fakes_.chat.empty());

  // The same slot again: the old player leaves cell 5, 5, so the map still holds one object, now
  // on cell 8, 9.
  Deliver(PlayerMessage(SERVER_PLAYER, 2, *MakePlayer("Bob", 8, 9)));
  EXPECT_EQ(state_.SlotCount, 1);
  EXPECT_EQ(map_.ObjectCount(), 1u);
  EXPECT_EQ(CellList(map_, 8, 9).size(), 1u);
  EXPECT_TRUE(CellList(map_, 5, 5).empty());
  EXPECT_TRUE(fakes_.chat.empty());  // a replacement is no departure

  // Records the map cannot take, and slots past the table, change nothing.
  Deliver(PlayerMessage(SERVER_PLAYER, 2, *MakePlayer("Bob", 40, 1)));
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 1024, *MakePlayer("Eve", 1, 1)));
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 65535, *MakePlayer("Eve", 1, 1)));
  EXPECT_EQ(state_.SlotCount, 1);
  EXPECT_EQ(CellList(map_, 8, 9).size(), 1u);
}

TEST_F(ClientSessionTest, NewPlayerIsAnnouncedAndOurOwnGetsTheHud) {
  state_.LocalSlot = 3;
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 1, *MakePlayer("Bob", 2, 2)));
  ASSERT_EQ(fakes_.chat.size(), 1u);
  EXPECT_EQ(fakes_.chat[0].name, "SERVER");
  EXPECT_EQ(fakes_.chat[0].text, "Bob connected.");
  EXPECT_EQ(fakes_.chat[0].nameColour, kChatServerName);
  EXPECT_EQ(fakes_.chat[0].textColour, kChatArrival);
  EXPECT_TRUE(fakes_.hudPlayers.empty());
  // A new player starts with no keys pressed.
  EXPECT_EQ(state_.ClientSlots[1]->Keys, (std::array<uint8_t, 256>{}));

  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 3, *MakePlayer("Alice", 2, 2)));
  ASSERT_EQ(fakes_.hudPlayers.size(), 1u);
  EXPECT_EQ(fakes_.hudPlayers[0], state_.ClientSlots[3]->Player.Get());

  // Leaving: the widgets let go of the player before it is freed.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 3));
  // The HUD is detached from exactly the player it was given, and this happens before the slot is
  // emptied.
  EXPECT_EQ(fakes_.hudDetached, fakes_.hudPlayers);
  EXPECT_EQ(state_.ClientSlots[3], nullptr);
  EXPECT_EQ(fakes_.chat.back().text, "Alice disconnected.");
  EXPECT_EQ(fakes_.chat.back().textColour, kChatNotice);
  EXPECT_EQ(state_.SlotCount, 1);
  // Only the other player remains, in one slot and as one object.
  EXPECT_EQ(map_.ObjectCount(), 1u);
}

TEST_F(ClientSessionTest, RefusalsShowTheirBoxAndEndTheGame) {
  Deliver(TextMessage(DENY_LOGIN, "wrong Password"));
  EXPECT_EQ(fakes_.messageBoxes, std::vector<std::string>{"DENY_LOGIN: wrong Password"});
  EXPECT_TRUE(state_.QuitRequested);
  state_.QuitRequested = false;
  Deliver(TextMessage(DENY_JOIN, ""));
  EXPECT_EQ(fakes_.messageBoxes.back(), "DENY_JOIN: ");
  EXPECT_TRUE(state_.QuitRequested);
  // A host's text cannot break the box's line or the log.
  Deliver(TextMessage(DENY_LOGIN, "Too many\r\nattempts\x1b"));
  // Carriage return, line feed and escape are removed rather than replaced, so the two words run
  // together.
  EXPECT_EQ(fakes_.messageBoxes.back(), "DENY_LOGIN: Too manyattempts");
}

TEST_F(ClientSessionTest, NoticesAndChatLines) {
  Deliver(PlayerMessage(SERVER_PLAYER, 1, *MakePlayer("Bob", 2, 2)));
  // The bytes 3 and 2 are shown as "2 of 3": the second byte is the position and the first is the
  // total.
  Deliver({SERVER_QUEUE_POSITION, 3, 2});
  Deliver(ChatMessage(1, "hello"));
  // The count of three below shows that neither this line nor the raw relay after it adds a chat
  // line.
  Deliver(ChatMessage(4, "nobody"));  // no such slot
  Deliver({CHAT_RELAY, 1, 0, 'x'});
  Deliver({SERVER_CLOSED});
  ASSERT_EQ(fakes_.chat.size(), 3u);
  EXPECT_EQ(fakes_.chat[0].text, "Entered JoinQueue: 2 of 3");
  EXPECT_EQ(fakes_.chat[0].textColour, kChatNotice);
  EXPECT_EQ(fakes_.chat[1].name, "Bob");
  EXPECT_EQ(fakes_.chat[1].text, "hello");
  EXPECT_EQ(fakes_.chat[1].nameColour, kChatPlayerName);
  EXPECT_EQ(fakes_.chat[1].textColour, kChatPlayerText);
  EXPECT_EQ(fakes_.chat[2].name, "SERVER");
  EXPECT_EQ(fakes_.chat[2].text, "Server closed... disconnected.");
  // Unlike a refusal, a closing notice only shows a line.
  EXPECT_FALSE(state_.QuitRequested);  // the client keeps running
}

TEST_F(ClientSessionTest, TheServersOwnChatLineShowsAsFromServer) {
  // The reserved slot needs no player in the slot table to be shown.
  Deliver(ChatMessage(kServerChatSlot, "restart at noon"));
  ASSERT_EQ(fakes_.chat.size(), 1u);
  EXPECT_EQ(fakes_.chat[0].name, "SERVER");
  EXPECT_EQ(fakes_.chat[0].text, "restart at noon");
  EXPECT_EQ(fakes_.chat[0].nameColour, kChatServerName);
}

TEST_F(ClientSessionTest, KeysChangeOnlyWhenTheHostRelaysThem) {
  state_.LocalSlot = 1;
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 1, *MakePlayer("Alice", 2, 2)));
  sent_.clear();
  // Sending a key changes nothing locally; only the host's relay of it does.
  client_->SendKey(12, true);
  EXPECT_EQ(LastSent(), KeyMessage(true, 1, 12));
  EXPECT_EQ(state_.ClientSlots[1]->Keys[12], 0);
  Deliver(KeyMessage(true, 1, 12));
  EXPECT_EQ(state_.ClientSlots[1]->Keys[12], 1);
  Deliver(KeyMessage(false, 1, 12));
  EXPECT_EQ(state_.ClientSlots[1]->Keys[12], 0);
  // A key for an empty slot creates no slot.
  Deliver(KeyMessage(true, 9, 12));  // an empty slot
  EXPECT_EQ(state_.SlotCount, 1);
  client_->SendChat("hi");
  EXPECT_EQ(LastSent(), ChatMessage(1, "hi"));
  // The disconnect carries the local slot, 1.
  client_->SendDisconnect();
  EXPECT_EQ(LastSent(), SlotMessage(CLIENT_DISCONNECT, 1));
}

TEST_F(ClientSessionTest, PlayerMoveAndStateRelinkThePlayerOrLeaveItWhereItIs) {
  Deliver(PlayerMessage(SERVER_PLAYER, 1, *MakePlayer("Bob", 2, 2)));
  TPlayer* bob = state_.ClientSlots[1]->Player.Get();
  TItem other;
  other.CellX = other.CellY = 7;
  Deliver(RecordMessage({SERVER_OBJECT}, other));
  TObjekt* item = map_.CellHead(7, 7);

  // The move layout: type at byte 0, slot at byte 1, cell X at byte 7, cell Y at byte 9, and the
  // three floats at bytes 11, 15 and 19.
  Bytes move(23, 0);
  move[0] = SERVER_PLAYER_MOVE;
  move[1] = 1;
  move[7] = 7;
  move[9] = 7;
  const float offsetX = 3.5f, offsetY = -2.0f, angle = 90.0f;
  std::memcpy(&move[11], &offsetX, 4);
  std::memcpy(&move[15], &offsetY, 4);
  std::memcpy(&move[19], &angle, 4);
  Deliver(move);
  // At the end of its new cell's list, after what was there.
  EXPECT_EQ(CellList(map_, 7, 7), (std::vector<TObjekt*>{item, bob}));
  EXPECT_EQ(bob->OffsetX, 3.5f);
  EXPECT_EQ(bob->OffsetY, -2.0f);
  EXPECT_EQ(bob->Angle, 90.0f);
  // A cell outside the map drops the whole move: the player stays on 7, 7 and at the end of that
  // cell's list.
  move[7] = 200;  // outside the 40 x 40 map
  Deliver(move);
  EXPECT_EQ(bob->CellX, 7);
  EXPECT_EQ(CellList(map_, 7, 7).back(), bob);

  auto corrected = MakePlayer("Bob", 12, 13);
  corrected->Health = 9;
  corrected->OffsetX = 1.25f;
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 1, *corrected));
  // A state record overwrites the existing player in place and relinks it to its new cell, leaving
  // the item alone on 7, 7.
  EXPECT_EQ(state_.ClientSlots[1]->Player.Get(), bob);  // the same object, overwritten
  EXPECT_EQ(bob->Health, 9);
  EXPECT_EQ(bob->OffsetX, 1.25f);
  EXPECT_EQ(CellList(map_, 12, 13), std::vector<TObjekt*>{bob});
  EXPECT_EQ(CellList(map_, 7, 7).size(), 1u);

  // Cell 41 is outside the map, so the correction is dropped and the player stays on 12, 13.
  corrected->CellX = 41;
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 1, *corrected));
  EXPECT_EQ(bob->CellX, 12);
  Deliver(PlayerMessage(SERVER_PLAYER_STATE, 5, *corrected));  // outside, for an empty slot
  // The record for empty slot 5 has an outside cell, so it creates no player; the count stays at
  // the player and the item.
  EXPECT_EQ(map_.ObjectCount(), 2u);
}

// A move carrying offsets or a heading no record may hold is cleaned as a
// record's fields are: no number reads as 0, beyond the bounds as the bound,
// a heading of many turns within a turn.
TEST_F(ClientSessionTest, PlayerMoveCleansOffsetsAndHeadingsNoRecordMayHold) {
  Deliver(PlayerMessage(SERVER_PLAYER, 1, *MakePlayer("Bob", 2, 2)));
  TPlayer* bob = state_.ClientSlots[1]->Player.Get();
  ASSERT_NE(bob, nullptr);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float offsetX, offsetY, angle;
    float wantX, wantY;
    const char* what;
  };
  // NaN becomes 0, and each infinity or huge offset is clamped to plus or minus 256. Offsets
  // inside the bounds are kept exactly. The checks below allow any finite heading in 0 up to but
  // not including 360, including one built from 1e9 degrees.
  const Case cases[] = {
      {kNaN, kNaN, kNaN, 0, 0, "no numbers"},
      {kInf, -kInf, kInf, 256, -256, "infinities"},
      {1e30f, -3e38f, -1e30f, 256, -256, "far beyond the map"},
      {255.5f, -12.0f, 1e9f, 255.5f, -12.0f, "offsets within bounds, many turns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes move(23, 0);
    move[0] = SERVER_PLAYER_MOVE;
    move[1] = 1;
    move[7] = 5;
    move[9] = 6;
    std::memcpy(&move[11], &c.offsetX, 4);
    std::memcpy(&move[15], &c.offsetY, 4);
    std::memcpy(&move[19], &c.angle, 4);
    Deliver(move);
    EXPECT_EQ(bob->CellX, 5);
    EXPECT_EQ(bob->CellY, 6);
    EXPECT_EQ(bob->OffsetX, c.wantX);
    EXPECT_EQ(bob->OffsetY, c.wantY);
    EXPECT_TRUE(std::isfinite(bob->Angle));
    EXPECT_GE(bob->Angle, 0.0f);
    EXPECT_LT(bob->Angle, 360.0f);
  }
}

// A created object is entered under the id the message carries, unlike a plain record.
TEST_F(ClientSessionTest, CreatedObjectsAreEnteredUnderTheirIdAndReplaceTheOldOne) {
  TBullet first;
  first.CellX = first.CellY = 3;
  Deliver(ObjectCreated(500, first));
  TObjekt* entered = map_.ObjectByID(500);
  ASSERT_NE(entered, nullptr);
  EXPECT_EQ(entered->ID, 500);
  EXPECT_EQ(entered->ClassCode, kBulletCode);

  TItem second;
  second.CellX = second.CellY = 4;
  // The second creation under the same id takes the place of the first: the bullet leaves cell 3,
  // 3 and the map still holds one object.
  Deliver(ObjectCreated(500, second));
  ASSERT_NE(map_.ObjectByID(500), nullptr);
  EXPECT_EQ(map_.ObjectByID(500)->ClassCode, kItemCode);
  EXPECT_EQ(map_.ObjectCount(), 1u);
  EXPECT_TRUE(CellList(map_, 3, 3).empty());

  // The ids 0, 1'000'001 and 0xFFFFFFFF are refused, as the object count of one below shows.
  for (uint32_t id : {0u, 1'000'001u, 0xFFFFFFFFu}) Deliver(ObjectCreated(id, first));
  second.CellY = 99;
  // A replacement whose cell is outside the map is refused before the old object is removed.
  Deliver(ObjectCreated(500, second));  // outside: the old one stays
  EXPECT_EQ(map_.ObjectCount(), 1u);
  EXPECT_EQ(map_.ObjectByID(500)->CellY, 4);
}

TEST_F(ClientSessionTest, OnlyTheHostsAddressAndPortAreHeard) {
  Deliver(TextMessage(DENY_LOGIN, "fake"), "10.0.0.2");
  Deliver(TextMessage(DENY_LOGIN, "fake"), kHost, kHostPort + 1);
  Deliver({SERVER_PING}, "10.0.0.2");
  // A status query draws nothing from a client.
  Deliver({SERVER_QUERY});  // a client answers no status queries
  EXPECT_TRUE(fakes_.messageBoxes.empty());
  EXPECT_TRUE(sent_.empty());
  // The host given with leading zeros is the same address.
  TClientSession zeros(state_, network_, map_, fakes_.Make());
  // Connect sends its join, which is cleared before the ping below.
  zeros.Connect("010.000.000.001", kHostPort);
  sent_.clear();
  // The session reads the datagram from the network buffer, so the ping is written there directly
  // and handled with a length of 1.
  network_.Buffer[0] = SERVER_PING;
  zeros.HandleDatagram(1, kHost, kHostPort);
  EXPECT_EQ(sent_.size(), 1u);
  // Before Connect nobody is trusted.
  TClientSession unconnected(state_, network_, map_, fakes_.Make());
  // The buffer still holds the ping, but an unconnected session has no host to trust, so no reply
  // is added.
  unconnected.HandleDatagram(1, kHost, kHostPort);
  EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(ClientSessionTest, AnyTypeAndLengthKeepsTheSlotsAndTheMapWhole) {
  // In the game, where a host turned hostile would find the client; during
  // the join a map name that does not load ends the session (see above).
  Reach(TClientSession::TJoinStep::RequestPlayers);
  Deliver(PlayerMessage(SERVER_NEW_PLAYER, 3, *MakePlayer("Alice", 3, 3)));
  ASSERT_EQ(client_->JoinStep(), TClientSession::TJoinStep::InGame);
  Deliver(PlayerMessage(SERVER_PLAYER, 1, *MakePlayer("Bob", 2, 2)));
  // A fixed seed makes every run deliver the same bytes.
  std::mt19937 random(99);
  // The lengths include 0, which has no type byte at all, and lengths above 32768.
  const size_t lengths[] = {0, 1, 2, 3, 5, 9, 11, 23, 130, 259, 382, 32768, 40000};
  const auto wellFormed = MakePlayer("P", 3, 3);
  for (int type = 0; type < 256; ++type) {
    for (const size_t length : lengths) {
      Bytes bytes(length);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
      // The type byte is forced, so every value from 0 to 255 is tried at every length.
      if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(type);
      // Now and then a record that starts right, with wild fields after it.
      const auto* layout = FindMessage(static_cast<uint8_t>(type));
      // For a record message, the two bytes after the header are set to a small value with a zero
      // high byte, so that about half of these records get past their first check and their later
      // fields are tested.
      if (layout != nullptr && layout->body == TMessageBody::Record && random() % 2 == 0 &&
          bytes.size() >= layout->headerLength + 2u) {
        bytes[layout->headerLength] = static_cast<uint8_t>(1 + random() % 13);
        bytes[layout->headerLength + 1] = 0;
      }
      // Bytes 1 and 2 become slot 0, 1 or 2, so that slot messages hit an occupied slot as well as
      // empty ones.
      if (bytes.size() > 2 && random() % 2 == 0) {
        bytes[1] = static_cast<uint8_t>(random() % 3);
        bytes[2] = 0;
      }
      Deliver(bytes);
    }
  }
  // After all that, a well-formed player still enters slot 2.
  Deliver(PlayerMessage(SERVER_PLAYER, 2, *wellFormed));
  int occupied = 0;
  // Every occupied slot must be counted in SlotCount, with nothing extra and nothing missing.
  for (const auto& slot : state_.ClientSlots) occupied += slot != nullptr;
  EXPECT_EQ(occupied, state_.SlotCount);
  EXPECT_NE(state_.ClientSlots[2], nullptr);
  for (int y = 0; y < map_.Height(); ++y) {
    for (int x = 0; x < map_.Width(); ++x) {
      // Every object in a cell's list must record that cell as its own, so no failed move or
      // record left an object linked under the wrong cell.
      for (TObjekt* o = map_.CellHead(x, y); o != nullptr; o = o->NextInCell) {
        EXPECT_EQ(o->CellX, x);
        EXPECT_EQ(o->CellY, y);
      }
    }
  }
}

}  // namespace
