// The host side of the protocol against a recording endpoint: admission and
// the queue, login rules and accounts, metered transfers, relays and trust,
// removals, time-outs, the once-a-second messages and hostile datagrams.
#include "shell/HostSessionU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "log/LogFiles.h"
#include "shell/HostSessionFixture.h"

namespace {

using namespace nettest;
using namespace hosttest;

// --- Admission and the queue ---

TEST_F(HostSessionTest, ThreeJoinersGetIdsInOrderAndOnlyTheHeadIsInvited) {
  // The host's own player takes slot 0, so the three joiners are handed IDs 1, 2 and 3 in the
  // order their joins arrive.
  AddLocalPlayer();
  for (int n = 1; n <= 3; ++n) Deliver({CLIENT_JOIN}, PeerHost(n));
  // The accept carries the slot ID as a little-endian 16-bit value after the type byte, so
  // {SERVER_JOIN_ACCEPT, 1, 0} names slot 1; QueueAndLogIn reads it back the same way with U16 at
  // offset 1.
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 1, 0}}));
  // Only the head of the queue is invited; peers 2 and 3 are registered but hear nothing until
  // they move up.
  EXPECT_TRUE(To(PeerHost(2)).empty());
  EXPECT_TRUE(To(PeerHost(3)).empty());
  EXPECT_EQ(Host().QueueLength(), 3);
  ASSERT_NE(Host().FindQueued(3), nullptr);
  EXPECT_EQ(Host().FindQueued(3)->Host, PeerHost(3));

  // Queue positions go out on the once-a-second tick, not on arrival, and only to those behind the
  // head.
  Host().NetworkTick();
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_QUEUE_POSITION).empty());
  // The first byte is the SERVER_QUEUE_POSITION type, since OfType filtered on it; then 3 for both
  // waiters, matching the queue length checked above, and then each waiter's own place, 2 or 3.
  EXPECT_EQ(OfType(PeerHost(2), SERVER_QUEUE_POSITION), (std::vector<Bytes>{{122, 3, 2}}));
  EXPECT_EQ(OfType(PeerHost(3), SERVER_QUEUE_POSITION), (std::vector<Bytes>{{122, 3, 3}}));
}

TEST_F(HostSessionTest, FullServerRefusesTheJoinerPastMaxPlayers) {
  AddLocalPlayer();
  // With MaxPlayers 2 and the local player already counted, one joiner fills the server, so the
  // second gets a text refusal and is never queued.
  state_.MaxPlayers = 2;
  Deliver({CLIENT_JOIN}, PeerHost(1));
  Deliver({CLIENT_JOIN}, PeerHost(2));
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 1, 0}}));
  EXPECT_EQ(To(PeerHost(2)), (std::vector<Bytes>{TextMessage(DENY_JOIN, "Server full")}));
  EXPECT_EQ(Host().QueueLength(), 1);
}

TEST_F(HostSessionTest, DedicatedServerHandsOutSlotZero) {
  // No AddLocalPlayer here: a dedicated server has no player of its own, so slot 0 is free and
  // goes to the first joiner.
  state_.DedicatedMode = true;
  Deliver({CLIENT_JOIN}, PeerHost(1));
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 0, 0}}));
}

TEST_F(HostSessionTest, HeadThatStaysSilentIsDroppedAfterTwentyOneTicksAndTheNextInvited) {
  AddLocalPlayer();
  Deliver({CLIENT_JOIN}, PeerHost(1));
  // The login places a player on the map for the queued entry, which the time-out must take off
  // again.
  Deliver(LoginMessage(1, "Slowpoke", "pw"), PeerHost(1));
  Deliver({CLIENT_JOIN}, PeerHost(2));
  // Cleared so the last chat line checked below can only come from the time-out.
  fakes_.chat.clear();
  // Twenty ticks of silence from the head are tolerated; peer 2 answers every tick, so only the
  // head's silence grows.
  for (int tick = 1; tick <= 20; ++tick) {
    Host().NetworkTick();
    Deliver(SlotMessage(CLIENT_ALIVE, 0), PeerHost(2));  // waits and answers
  }
  EXPECT_NE(Host().FindQueued(1), nullptr);
  // The twenty-first tick passes the limit: the head is dropped, a notice names it with its slot
  // in brackets, and the next waiter is invited as slot 2.
  Host().NetworkTick();
  EXPECT_EQ(Host().FindQueued(1), nullptr);
  ASSERT_FALSE(fakes_.chat.empty());
  EXPECT_EQ(fakes_.chat.back().text, "(1)Slowpoke timed out on connect");
  EXPECT_EQ(fakes_.chat.back().textColour, kChatNotice);
  EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT), (std::vector<Bytes>{{110, 2, 0}}));
  // The player the login had placed left the map with the entry.
  EXPECT_EQ(map_.ObjectCount(), 1u);
}

// --- Login ---

TEST_F(HostSessionTest, UnusableLoginNamesAreRefusedWithoutTouchingAnyFile) {
  AddLocalPlayer();
  struct Case {
    std::string name;
    std::string refusal;
  };
  const Case cases[] = {
      {"Default", "Illegal Username: Default"},
      {"../Maps/Town", THostSession::kUnusableNameText},  // out of the folder
      {"a/b", THostSession::kUnusableNameText},
      {"a\\b", THostSession::kUnusableNameText},
      {"C:evil", THostSession::kUnusableNameText},
      {"x*y", THostSession::kUnusableNameText},
      {std::string("tab\tname"), THostSession::kUnusableNameText},
      {std::string(30, 'n'), THostSession::kNameTooLongText},  // no room for a terminator
  };
  // Each case clears the record, queues two peers, logs the head in under the bad name, checks the
  // refusal, the head's removal and the promotion, then empties the queue so the next case starts
  // with no entries.
  for (const Case& c : cases) {
    sent_.clear();
    Deliver({CLIENT_JOIN}, PeerHost(1));
    Deliver({CLIENT_JOIN}, PeerHost(2));  // waits behind the first
    const auto accepts = OfType(PeerHost(1), SERVER_JOIN_ACCEPT);
    ASSERT_FALSE(accepts.empty());
    const uint16_t id = U16(accepts.back(), 1);
    Deliver(LoginMessage(id, c.name, "pw"), PeerHost(1));
    EXPECT_EQ(OfType(PeerHost(1), DENY_LOGIN),
              (std::vector<Bytes>{TextMessage(DENY_LOGIN, c.refusal)}))
        << c.name;
    EXPECT_EQ(Host().FindQueued(id), nullptr) << c.name;
    // The next in line moves up and is invited.
    EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT).size(), 1u) << c.name;
    while (state_.JoinQueue) Host().RemoveQueuedSlot(state_.JoinQueue->ID);
  }
  // None of the refused names reached the file layer: the Players folder still holds only the
  // template, and the scratch root holds nothing but that folder.
  EXPECT_TRUE(fakes_.pathsTouched.empty());
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_.Path() / "Players"), fs::directory_iterator()),
      1);  // only the template
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(HostSessionTest, NewNameCreatesAnAccountFromTheTemplateAndAWrongPasswordIsRefused) {
  AddLocalPlayer();
  // Carol has no file, so the login makes one from the Default template the fixture wrote, storing
  // the password hashed.
  const uint16_t id = QueueAndLogIn(PeerHost(1), "Carol", "secret");
  EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 1u);
  ASSERT_FALSE(fakes_.chat.empty());
  EXPECT_EQ(fakes_.chat.back().name, "SERVER");
  EXPECT_EQ(fakes_.chat.back().text, "Carol connected.");
  EXPECT_EQ(fakes_.chat.back().textColour, kChatArrival);

  const auto saved = ReadPlayerFile(dir_.Player("Carol"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->NameText(), "Carol");
  // The fixture wrote the template at cell 10,10, so a copied account starts there.
  EXPECT_EQ(saved->CellX, 10);  // from the template
  EXPECT_TRUE(IsHashedField(saved->Password));
  EXPECT_TRUE(FieldOpens(saved->Password, "secret"));
  // The template keeps its own name; the new account is a copy, not a rename.
  EXPECT_EQ(ReadPlayerFile(dir_.Player("Default"))->NameText(), "Default");
  ASSERT_NE(Host().FindQueued(id), nullptr);
  EXPECT_EQ(Host().FindQueued(id)->LoginName, "Carol");

  // Freeing the entry lets a second peer try the same name; the account now exists, so "other" is
  // checked against Carol's stored hash and refused.
  Host().RemoveQueuedSlot(id);
  QueueAndLogIn(PeerHost(2), "Carol", "other");
  EXPECT_EQ(OfType(PeerHost(2), DENY_LOGIN),
            (std::vector<Bytes>{TextMessage(DENY_LOGIN, "wrong Password")}));
  // A refused login leaves the queue at once and the player its check placed goes with it, leaving
  // only the host's.
  EXPECT_EQ(Host().QueueLength(), 0);
  EXPECT_EQ(map_.ObjectCount(), 1u);  // only the host's own player
}

TEST_F(HostSessionTest, PlainFormFileIsAcceptedAndRewrittenHashedButNotOnAFailedCheck) {
  // No local player is added here; QueueAndLogIn reads whichever slot the accept names.
  WritePlayerFile(dir_.Player("Dave"), "Dave", PlainField("pw1"));
  QueueAndLogIn(PeerHost(1), "Dave", "PW1");  // case counts
  EXPECT_EQ(OfType(PeerHost(1), DENY_LOGIN).size(), 1u);
  // The failed check leaves the plain field on disk untouched.
  EXPECT_EQ(ReadPlayerFile(dir_.Player("Dave"))->Password, PlainField("pw1"));

  // The right password opens the plain field, and the file is then rewritten holding the hashed
  // form of that same password.
  QueueAndLogIn(PeerHost(2), "Dave", "pw1");
  EXPECT_EQ(OfType(PeerHost(2), SERVER_LOGIN_ACCEPT).size(), 1u);
  const auto upgraded = ReadPlayerFile(dir_.Player("Dave"));
  EXPECT_TRUE(IsHashedField(upgraded->Password));
  EXPECT_TRUE(FieldOpens(upgraded->Password, "pw1"));
}

TEST_F(HostSessionTest, HashedFileIsNotRewrittenOnLogin) {
  // Already hashed: a successful login has nothing to upgrade, so the fakes record no save.
  WritePlayerFile(dir_.Player("Erin"), "Erin", HashedField("pw", 9));
  QueueAndLogIn(PeerHost(1), "Erin", "pw");
  EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 1u);
  EXPECT_EQ(fakes_.saves, 0);
}

TEST_F(HostSessionTest, MissingTemplateRefusesNewAccountsOnly) {
  // Without the template new names cannot be created, but an existing account still opens.
  fs::remove(dir_.Player("Default"));
  WritePlayerFile(dir_.Player("Known"), "Known", PlainField("pw"));
  QueueAndLogIn(PeerHost(1), "Newbie");
  EXPECT_EQ(OfType(PeerHost(1), DENY_LOGIN),
            (std::vector<Bytes>{TextMessage(DENY_LOGIN, THostSession::kNoTemplateText)}));
  // No partial file is left for the refused new name, and exactly one error is reported.
  EXPECT_FALSE(fs::exists(dir_.Player("Newbie")));
  EXPECT_EQ(fakes_.errors.size(), 1u);
  QueueAndLogIn(PeerHost(2), "Known");
  EXPECT_EQ(OfType(PeerHost(2), SERVER_LOGIN_ACCEPT).size(), 1u);
}

TEST_F(HostSessionTest, DamagedPlayerFileRefusesThatLoginLogsItAndTheQueueMovesOn) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Three kinds of damage: too short for a record, empty, and long enough but made of bytes that
  // form no player.
  const Case cases[] = {
      {"short", "short"},
      {"empty", ""},
      {"not a player", std::string(200, '\x07')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent_.clear();
    fakes_.errors.clear();
    {
      std::ofstream out(dir_.Player("Broken"), std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    Deliver({CLIENT_JOIN}, PeerHost(1));
    Deliver({CLIENT_JOIN}, PeerHost(2));  // waits behind it
    // No local player, so the head's ID is read straight from the queue rather than from the
    // accept.
    const uint16_t id = state_.JoinQueue->ID;
    Deliver(LoginMessage(id, "Broken", "pw"), PeerHost(1));
    EXPECT_TRUE(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).empty());
    EXPECT_EQ(OfType(PeerHost(1), DENY_LOGIN),
              (std::vector<Bytes>{TextMessage(DENY_LOGIN, "Player file damaged")}));
    EXPECT_EQ(Host().FindQueued(id), nullptr);
    // Exactly one error per case, and it names the account so the file can be found.
    ASSERT_EQ(fakes_.errors.size(), 1u);
    EXPECT_NE(fakes_.errors[0].find("Broken"), std::string::npos);
    // The file is left for its owner to mend; the next peer is invited.
    EXPECT_EQ(fs::file_size(dir_.Player("Broken")), c.bytes.size());
    EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT).size(), 1u);
    while (state_.JoinQueue) Host().RemoveQueuedSlot(state_.JoinQueue->ID);
  }
  // The check counter stays at zero across all three cases: a file that cannot be read never
  // reaches a password check.
  EXPECT_EQ(fakes_.checks, 0);
}

TEST_F(HostSessionTest, AccountsAreReadFromTheUserFolderFirstAndAlwaysSavedThere) {
  // An installed server: the shipped players are read-only content; the
  // accounts live in the user's folder.
  ScratchDir user;
  // Accounts are read from Folders.data first, with the content folder as the fallback, and every
  // write goes to Folders.data.
  fs::create_directories(user.Path() / "Players");
  state_.Folders.data = user.Path();
  WritePlayerFile(dir_.Player("Shipped"), "Shipped", PlainField("pw"));
  WritePlayerFile(dir_.Player("Moved"), "Moved", PlainField("old"));
  WritePlayerFile(user.Player("Moved"), "Moved", PlainField("new"));
  // Taken before any login, so the check at the end proves the shipped file was not rewritten, not
  // even by the plain-to-hashed upgrade.
  const auto before = fs::last_write_time(dir_.Player("Shipped"));

  struct Case {
    const char* what;
    const char* name;
    const char* password;
    bool accepted;
  };
  const Case cases[] = {
      {"a new account comes from the shipped template", "Carol", "pw", true},
      {"a shipped account opens, and its upgrade goes to the user", "Shipped", "pw", true},
      {"the user's copy shadows the shipped one", "Moved", "new", true},
      {"the shipped copy's password no longer opens it", "Moved", "old", false},
  };
  // Each case uses a fresh address, so replies from different cases cannot mix.
  int peer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string host = PeerHost(++peer);
    QueueAndLogIn(host, c.name, c.password);
    EXPECT_EQ(OfType(host, SERVER_LOGIN_ACCEPT).size(), c.accepted ? 1u : 0u);
    while (state_.JoinQueue) Host().RemoveQueuedSlot(state_.JoinQueue->ID);
  }
  // The new account and the upgraded shipped one both now exist in the user folder, hashed.
  for (const char* name : {"Carol", "Shipped"}) {
    const auto saved = ReadPlayerFile(user.Player(name));
    ASSERT_NE(saved, nullptr) << name;
    EXPECT_TRUE(IsHashedField(saved->Password)) << name;
  }
  // Nothing was written to the content folder.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir_.Path() / "Players"), fs::directory_iterator()),
      3);  // Default, Shipped, Moved
  EXPECT_EQ(fs::last_write_time(dir_.Player("Shipped")), before);
  EXPECT_EQ(ReadPlayerFile(dir_.Player("Shipped"))->Password, PlainField("pw"));
}

TEST_F(HostSessionTest, JoinStepsNeedAQueueEntryFromItsOwnAddress) {
  // Each join step is refused unless a queue entry exists for the named slot and came from this
  // exact address and port; the refusal text lists the steps still needed.
  AddLocalPlayer();
  Deliver({CLIENT_JOIN}, PeerHost(1));  // entry 1 exists, but not for 10.0.0.9
  struct Case {
    Bytes message;
    const char* refusal;
  };
  const Case cases[] = {
      {LoginMessage(1, "Mallory", "x"), "need to CLIENT_JOIN first"},
      {MaxDownMessage(1, 4096), "need to CLIENT_JOIN+CLIENT_LOGIN first"},
      {SlotMessage(CLIENT_REQUEST_ALL, 1), "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN first"},
      {SlotMessage(CLIENT_REQUEST_PLAYERS, 1),
       "need to CLIENT_JOIN+CLIENT_LOGIN+CLIENT_MAXDOWN+CLIENT_REQUEST_ALL first"},
  };
  for (const Case& c : cases) {
    sent_.clear();
    // From an address with no entry the refusal goes back to that address.
    Deliver(c.message, PeerHost(9));
    EXPECT_EQ(To(PeerHost(9)), (std::vector<Bytes>{TextMessage(DENY_LOGIN, c.refusal)}));
    sent_.clear();
    Bytes other = c.message;
    // Byte 1 is the low byte of the slot ID, so this names slot 7, which nobody holds.
    other[1] = 7;  // no such entry at all
    Deliver(other, PeerHost(1));
    EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{TextMessage(DENY_LOGIN, c.refusal)}));
    // The same port on another address, or another port, is someone else too.
    sent_.clear();
    // From another port the message is answered once at that port, and entry 1 must not act on it.
    Deliver(c.message, PeerHost(1), kPort + 1);
    EXPECT_EQ(To(PeerHost(1), kPort + 1).size(), 1u);
  }
  // After all the refused steps, entry 1 is as the join left it: no login name, no player cursor,
  // and its initial budget of 4096.
  ASSERT_NE(Host().FindQueued(1), nullptr);
  EXPECT_TRUE(Host().FindQueued(1)->LoginName.empty());
  EXPECT_EQ(Host().FindQueued(1)->PlayerCursor, -1);
  EXPECT_EQ(Host().FindQueued(1)->NetSpeed, 4096u);
}

TEST_F(HostSessionTest, MaxDownStoresTheBudgetAndAnswersTheMapName) {
  AddLocalPlayer();
  QueueAndLogIn(PeerHost(1), "Fay");
  // The budget is stored as the full 32-bit value sent.
  Deliver(MaxDownMessage(1, 0x01020304), PeerHost(1));
  EXPECT_EQ(Host().FindQueued(1)->NetSpeed, 0x01020304u);
  // 113 is the SERVER_MAPNAME type, since OfType filtered on it; the map name follows as text.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_MAPNAME), (std::vector<Bytes>{TextMessage(113, "Town")}));
  // 43210 is 0xA8CA, so after the type byte 112 the day time goes out little-endian as 0xCA, 0xA8
  // and two zero bytes.
  fakes_.dayTime = 43210;
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, 1), PeerHost(1));
  EXPECT_EQ(OfType(PeerHost(1), SERVER_DAYTIME),
            (std::vector<Bytes>{{112, 0xCA, 0xA8, 0x00, 0x00}}));
  // The players request moves the cursor from -1 to 0, the first slot to send.
  EXPECT_EQ(Host().FindQueued(1)->PlayerCursor, 0);
}

// --- Metered transfers ---

TEST_F(HostSessionTest, ObjectDownloadIsMeteredSkipsVanishedObjectsAndEndsWithAllSent) {
  AddLocalPlayer();
  std::vector<TItem*> items;
  // Five shared items at cells 1 to 5 on row 2; only shared objects are queued for the download.
  for (int i = 0; i < 5; ++i) items.push_back(PlaceShared<TItem>(map_, 1 + i, 2));
  auto local = std::make_unique<TParticle>();  // not shared: never sent
  local->CellX = local->CellY = 4;
  std::unique_ptr<TObjekt> owned = std::move(local);
  map_.Insert(owned);

  QueueAndLogIn(PeerHost(1), "Gus");
  Deliver(MaxDownMessage(1, 200), PeerHost(1));
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, 1), PeerHost(1));
  // The snapshot holds the five items and not the particle.
  EXPECT_EQ(Host().FindQueued(1)->ObjectQueue.Count(), 5);
  // A repeated request starts no second download.
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, 1), PeerHost(1));
  EXPECT_EQ(Host().FindQueued(1)->ObjectQueue.Count(), 5);
  // Destroyed after the snapshot: the download must skip it rather than send a record for it.
  map_.DestroyObject(*items[3]);

  // At 200 bytes a second: second 0 sends items 0 and 1 (164 bytes, 36 left), second 1 sends items
  // 2 and 4 because item 3 is skipped, which empties the queue so SERVER_ALL_SENT goes out that
  // second; seconds 2 and 3 send nothing.
  std::vector<size_t> perTick;
  for (int tick = 0; tick < 4; ++tick) {
    sent_.clear();
    RunSecond();
    const auto objects = OfType(PeerHost(1), SERVER_OBJECT);
    perTick.push_back(objects.size());
    for (const Bytes& b : objects) {
      EXPECT_EQ(b.size(), 1u + TItem::kRecordSize);
      EXPECT_EQ(U16(b, 1), kItemCode);
    }
    // Sent once, in the second that empties the queue.
    EXPECT_EQ(OfType(PeerHost(1), SERVER_ALL_SENT).size(), tick == 1 ? 1u : 0u) << tick;
  }
  // 200 bytes a second: two 82-byte records fit, a third does not; the
  // destroyed object costs nothing.
  EXPECT_EQ(perTick, (std::vector<size_t>{2, 2, 0, 0}));
}

TEST_F(HostSessionTest, TransferIsSpreadOverTheStepsAndNeverBurstsPastASecondsBudget) {
  AddLocalPlayer();
  // Sixty shared items over two rows of thirty cells.
  for (int i = 0; i < 60; ++i) PlaceShared<TItem>(map_, 1 + i % 30, 2 + i / 30);
  QueueAndLogIn(PeerHost(1), "Gus");
  Deliver(MaxDownMessage(1, 820), PeerHost(1));  // ten 82-byte records a second
  // Idle for three seconds: the allowance saved up is one second's at most.
  for (int step = 0; step < 120; ++step) Host().Step();
  // Requested only after 120 idle steps, three seconds at 40 steps a second, yet the credit
  // carried into the transfer is capped at one second's 820 bytes.
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, 1), PeerHost(1));
  // 820 bytes over 40 steps is 20.5 bytes a step, so after the saved ten records go at once, an
  // 82-byte record is affordable every fourth step: steps 4, 8 and on to 76, nineteen within the
  // 80 steps.
  std::vector<size_t> perStep;
  for (int step = 0; step < 80; ++step) {
    sent_.clear();
    Host().Step();
    perStep.push_back(OfType(PeerHost(1), SERVER_OBJECT).size());
  }
  // The saved second goes at once; from then on one record every four steps.
  EXPECT_EQ(perStep[0], 10u);
  size_t total = 0;
  for (size_t step = 1; step < perStep.size(); ++step) {
    EXPECT_EQ(perStep[step], step % 4 == 0 ? 1u : 0u) << step;
    total += perStep[step];
  }
  EXPECT_EQ(total, 19u);
}

TEST_F(HostSessionTest, SlowLinkIsNotTimedOutWhileTheHostStillSendsToIt) {
  AddLocalPlayer();
  // Forty shared items over two rows; three peers plus the host make four players for the later
  // player transfer.
  for (int i = 0; i < 40; ++i) PlaceShared<TItem>(map_, 1 + i % 30, 2 + i / 30);
  for (int i = 1; i < 4; ++i)
    AddPeer(static_cast<uint16_t>(i), "10.0.1." + std::to_string(i), "P" + std::to_string(i));
  // The joiner is the head of the queue, the entry whose silence the host would count.
  const uint16_t id = QueueAndLogIn(PeerHost(1), "Slow");
  // 82 bytes a second: one object a second, so the download alone takes
  // longer than the 21 silent seconds a head may have.
  Deliver(MaxDownMessage(id, 82), PeerHost(1));
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  // Each second the joined players' silence is reset; the queued joiner is not in ClientSlots and
  // never answers, yet it must survive because the host is still sending to it.
  for (int second = 0; second < 45; ++second) {
    RunSecond();
    ForEachOccupied(state_, [](TNetObjCont& record) { record.Silence = 0; });
  }
  ASSERT_NE(Host().FindQueued(id), nullptr);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_OBJECT).size(), 40u);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_ALL_SENT).size(), 1u);
  // The four players present (the host's own too) come at 382 bytes each,
  // one a second.
  Host().FindQueued(id)->NetSpeed = 390;
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  for (int second = 0; second < 30; ++second) {
    RunSecond();
    ForEachOccupied(state_, [](TNetObjCont& record) { record.Silence = 0; });
  }
  // The four players in slots 0 to 3 were sent, then SERVER_JOIN_DONE, and the joiner moved from
  // the queue into its slot.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_PLAYER).size(), 4u);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_JOIN_DONE).size(), 1u);
  EXPECT_NE(state_.ClientSlots[id], nullptr);
  EXPECT_EQ(Host().FindQueued(id), nullptr);
}

TEST_F(HostSessionTest, JoinerReceivesPlayersAtItsBudgetAndEntersInTheThirdSecond) {
  AddLocalPlayer();
  // Slots 1 to 29 are filled, so with the host's slot 0 the joiner gets slot 30 and there are
  // thirty players to send.
  for (uint16_t id = 1; id < 30; ++id)
    AddPeer(id, "10.0.1." + std::to_string(id), "P" + std::to_string(id));
  // A key held by slot 7 must show in that player's record as 255, and in no other.
  state_.ClientSlots[7]->Keys[9] = 1;
  QueueAndLogIn(PeerHost(1), "Joiner");
  Deliver({CLIENT_JOIN}, PeerHost(2));  // waits behind
  Deliver(MaxDownMessage(30, 4096), PeerHost(1));
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, 30), PeerHost(1));
  // One step is enough, as the map holds no shared objects.
  Host().Step();  // nothing to download: SERVER_ALL_SENT at once
  EXPECT_EQ(OfType(PeerHost(1), SERVER_ALL_SENT).size(), 1u);
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, 30), PeerHost(1));

  std::vector<uint16_t> order;
  size_t sentSoFar = 0;
  // Budgets add up: 4096, 8192 and 12288 bytes buy 10, 21 and 32 players of 382 bytes, capped at
  // 30, so the running counts are 10, 21 and 30 and the joiner enters in the third second.
  for (int tick = 1; tick <= 3; ++tick) {
    sent_.clear();
    RunSecond();
    const auto players = OfType(PeerHost(1), SERVER_PLAYER);
    // 4096 bytes a second buy 10.7 players of 382 bytes; the rest carries.
    sentSoFar += players.size();
    EXPECT_EQ(sentSoFar, std::min<size_t>(30, 4096 * tick / 382)) << "tick " << tick;
    for (const Bytes& b : players) {
      order.push_back(U16(b, 1));
      // The datagram is a 259-byte header plus the player record; the keys start at byte 3, so key
      // 9 sits at byte 12.
      ASSERT_EQ(b.size(), 259u + TPlayer::kRecordSize);
      EXPECT_EQ(b[3 + 9], U16(b, 1) == 7 ? 255 : 0);
      // Peers never see a credential.
      EXPECT_TRUE(std::all_of(b.begin() + 259 + 70, b.begin() + 259 + 100,
                              [](uint8_t v) { return v == 0; }));
    }
    // The slot is filled only in the second that sends the last player.
    EXPECT_EQ(state_.ClientSlots[30] != nullptr, tick == 3) << "tick " << tick;
  }
  // Players go out in slot order, 0 through 29.
  std::vector<uint16_t> expected(30);
  for (uint16_t i = 0; i < 30; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);

  // Entering: every peer hears of the newcomer, the newcomer last of all of
  // itself, then SERVER_JOIN_DONE; the next in line is invited.
  for (uint16_t id = 1; id < 30; ++id) {
    // Each of the 29 peers hears of slot 30 exactly once.
    const auto arrivals = OfType("10.0.1." + std::to_string(id), SERVER_NEW_PLAYER);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(U16(arrivals[0], 1), 30);
  }
  // In the joiner's own stream SERVER_JOIN_DONE comes right after its own SERVER_NEW_PLAYER, and
  // no player record follows it.
  const auto own = To(PeerHost(1));
  const auto done = std::find(own.begin(), own.end(), Bytes{SERVER_JOIN_DONE});
  ASSERT_NE(done, own.end());
  ASSERT_NE(done, own.begin());
  EXPECT_EQ((*(done - 1))[0], SERVER_NEW_PLAYER);
  EXPECT_EQ(U16(*(done - 1), 1), 30);
  EXPECT_TRUE(std::none_of(done, own.end(), [](const Bytes& b) { return b[0] == SERVER_PLAYER; }));
  // Thirty players before plus the newcomer make 31 occupied slots, and the waiter behind is
  // invited next.
  EXPECT_EQ(state_.SlotCount, 31);
  EXPECT_EQ(Host().FindQueued(30), nullptr);
  EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT).size(), 1u);
}

TEST_F(HostSessionTest, RepeatedJoinStepsAreAnsweredWithoutStartingOver) {
  AddLocalPlayer();
  // Two players present (the host and Present) to send later, and six shared items to download.
  AddPeer(1, "10.0.1.1", "Present");
  for (int i = 0; i < 6; ++i) PlaceShared<TItem>(map_, 1 + i, 2);
  const uint16_t id = QueueAndLogIn(PeerHost(1), "Again");
  // 164 bytes a second buys two 82-byte objects, so the six take three seconds.
  Deliver(MaxDownMessage(id, 82 * 2), PeerHost(1));  // two objects a second
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  RunSecond();
  // Repeated every 2 s while the download runs: it goes on where it was.
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  RunSecond();
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  RunSecond();
  // The two repeats during the download neither restarted nor doubled it: six objects in all and
  // one end mark.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_OBJECT).size(), 6u);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_ALL_SENT).size(), 1u);
  // SERVER_ALL_SENT was lost: the repeat gets it again, and no objects.
  sent_.clear();
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_ALL_SENT}}));
  RunSecond();
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_OBJECT).empty());

  // The player list goes on where it was too, and each player comes once.
  Host().FindQueued(id)->NetSpeed = 4096;
  // Two requests in a row start one transfer; at 4096 bytes both players go in the first second
  // and the joiner enters.
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  RunSecond();
  EXPECT_EQ(OfType(PeerHost(1), SERVER_PLAYER).size(), 2u);
  ASSERT_NE(state_.ClientSlots[id], nullptr);
  // In the game, its SERVER_JOIN_DONE lost: asking again is no refusal and
  // brings no second player.
  sent_.clear();
  // Counted to prove that the late request places no second player.
  const size_t objects = map_.ObjectCount();
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  EXPECT_TRUE(OfType(PeerHost(1), DENY_LOGIN).empty());
  // The other peer hears of no second arrival.
  EXPECT_TRUE(To("10.0.1.1").empty());
  EXPECT_EQ(map_.ObjectCount(), objects);
  // The host, Present and the joiner: three slots.
  EXPECT_EQ(state_.SlotCount, 3);
  // Someone else naming that slot gets the old refusal.
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(9));
  EXPECT_EQ(OfType(PeerHost(9), DENY_LOGIN).size(), 1u);
}

TEST_F(HostSessionTest, PlayerBudgetCountsHeaderAndRecordAndIsInclusive) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(7), "One");
  AddPeer(2, PeerHost(8), "Two");
  // A second's budget of 2 x 382 takes exactly two.
  for (const auto& [budget, expected] : {std::pair{763u, 1u}, std::pair{764u, 2u}}) {
    while (state_.JoinQueue) Host().RemoveQueuedSlot(state_.JoinQueue->ID);
    // The queue was emptied just before, so each budget starts a fresh entry with no credit left
    // from the previous case; 763 is one byte short of two 382-byte datagrams.
    const uint16_t id = QueueAndLogIn(PeerHost(1), "Joiner");
    Deliver(MaxDownMessage(id, budget), PeerHost(1));
    Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
    sent_.clear();
    RunSecond();
    // 764 is exactly 2 × 382 and the comparison is inclusive, so the second player goes out.
    EXPECT_EQ(OfType(PeerHost(1), SERVER_PLAYER).size(), expected) << budget;
  }
}

TEST_F(HostSessionTest, RepeatedJoinStepsAreAnsweredWithoutDoingTheWorkTwice) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(7), "One");
  PlaceShared<TItem>(map_, 1, 2);
  PlaceShared<TItem>(map_, 2, 2);
  const uint16_t id = QueueAndLogIn(PeerHost(1), "Gus");
  // Slot 0 is the host and slot 1 One, so the joiner is handed slot 2.
  ASSERT_EQ(id, 2);
  // MAXDOWN: the map name each time, the last budget counts.
  Deliver(MaxDownMessage(id, 100), PeerHost(1));
  Deliver(MaxDownMessage(id, 100000), PeerHost(1));
  // Each MAXDOWN is answered with the map name, and the later budget replaces the earlier one.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_MAPNAME).size(), 2u);
  EXPECT_EQ(Host().FindQueued(id)->NetSpeed, 100000u);

  // REQUEST_ALL: one snapshot; a repeat during the download adds nothing,
  // not even what appeared since.
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  // Placed after the snapshot, so the repeat below must not add it.
  PlaceShared<TItem>(map_, 3, 2);
  sent_.clear();
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  // A repeat during the download sends nothing, and the queue stays at the two snapshot objects.
  EXPECT_TRUE(To(PeerHost(1)).empty());
  EXPECT_EQ(Host().FindQueued(id)->ObjectQueue.Count(), 2);
  RunSecond();
  EXPECT_EQ(OfType(PeerHost(1), SERVER_OBJECT).size(), 2u);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_ALL_SENT).size(), 1u);
  // After it: only the end mark again.
  sent_.clear();
  Deliver(SlotMessage(CLIENT_REQUEST_ALL, id), PeerHost(1));
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_ALL_SENT}}));
  RunSecond();
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_OBJECT).empty());

  // REQUEST_PLAYERS: a repeat mid-transfer gets the day time and the
  // transfer goes on from where it was.
  Host().FindQueued(id)->NetSpeed = 382;  // one player a second
  Host().FindQueued(id)->JoinCredit = 0;  // none saved up at the old budget
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  sent_.clear();
  RunSecond();
  // After one second the host's slot 0 has been sent and the cursor points at slot 1.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_PLAYER).size(), 1u);
  EXPECT_EQ(Host().FindQueued(id)->PlayerCursor, 1);
  sent_.clear();
  // The repeat is answered with the day time again, but the cursor stays at 1, so slot 0 is not
  // resent.
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(1));
  EXPECT_EQ(OfType(PeerHost(1), SERVER_DAYTIME).size(), 1u);
  EXPECT_EQ(Host().FindQueued(id)->PlayerCursor, 1);
  // Runs at most three more seconds, stopping as soon as the joiner holds its slot.
  for (int tick = 0; tick < 3 && state_.ClientSlots[id] == nullptr; ++tick) RunSecond();
  ASSERT_NE(state_.ClientSlots[id], nullptr);
  // Slot 0 went before the repeat and is not sent again.
  const auto players = OfType(PeerHost(1), SERVER_PLAYER);
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(U16(players[0], 1), 1);

  // In the game: late repeats of any step are no error and change nothing.
  const TPlayer* own = state_.ClientSlots[id]->Player.Get();
  // Late MAXDOWN, REQUEST_ALL and REQUEST_PLAYERS from the joined owner must send nothing, keep
  // the same player object, leave the budget at 382 and add no slot or object; they only count as
  // a sign of life, so the silence set to 5 drops to 0.
  const size_t objects = map_.ObjectCount();
  state_.ClientSlots[id]->Silence = 5;
  sent_.clear();
  for (const Bytes& repeat : {MaxDownMessage(id, 4096), SlotMessage(CLIENT_REQUEST_ALL, id),
                              SlotMessage(CLIENT_REQUEST_PLAYERS, id)}) {
    Deliver(repeat, PeerHost(1));
  }
  EXPECT_TRUE(To(PeerHost(1)).empty());
  EXPECT_EQ(state_.ClientSlots[id]->Player.Get(), own);
  EXPECT_EQ(state_.ClientSlots[id]->Silence, 0);
  EXPECT_EQ(state_.ClientSlots[id]->NetSpeed, 382u);
  EXPECT_EQ(state_.SlotCount, 3);
  EXPECT_EQ(map_.ObjectCount(), objects);
  RunSecond();
  // The next second brings no new-player announcement and no object.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_NEW_PLAYER).size(), 0u);
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_OBJECT).empty());
  // From another address the same messages are still refused.
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, id), PeerHost(9));
  EXPECT_EQ(OfType(PeerHost(9), DENY_LOGIN).size(), 1u);
}

TEST_F(HostSessionTest, PeerThatNeverLoggedInCannotEnterTheGame) {
  AddLocalPlayer();
  // This peer only joined and never logged in, so no player was placed for it.
  Deliver({CLIENT_JOIN}, PeerHost(1));
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, 1), PeerHost(1));
  // Three seconds would cover a transfer, yet it gets no slot and nobody is told of a new player.
  for (int tick = 0; tick < 3; ++tick) RunSecond();
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_NEW_PLAYER).empty());
}

// --- Joined players: relays and trust ---

TEST_F(HostSessionTest, KeyFromItsOwnerIsSetAndRelayedAsFourBytesToEveryPeer) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  TNetObjCont& two = AddPeer(2, PeerHost(2), "Two");
  // Bytes 1 and 2 are slot 1 little-endian and byte 3 the key code; the four trailing bytes are
  // extra and are dropped from the relay.
  Deliver({KEY_DOWN, 1, 0, 42, 9, 9, 9, 9}, PeerHost(1));
  EXPECT_EQ(one.Keys[42], 1);
  const Bytes relayed{KEY_DOWN, 1, 0, 42};
  // The owner gets the relay too, so every peer ends with the same four bytes.
  EXPECT_EQ(To(PeerHost(1)), std::vector<Bytes>{relayed});
  EXPECT_EQ(To(PeerHost(2)), std::vector<Bytes>{relayed});
  EXPECT_EQ(sent_.size(), 2u);  // the local player gets nothing
  // Relays are charged to each receiving peer's byte count for the second, not to the network's
  // own counter.
  EXPECT_EQ(two.BytesThisSecond, 4u);
  EXPECT_EQ(network_.SentThisSecond, 0u);

  Deliver(KeyMessage(false, 1, 42), PeerHost(1));
  EXPECT_EQ(one.Keys[42], 0);
}

// A full server's relays and states are hundreds of datagrams at once; the
// endpoint may pass them on together only while they are held.
TEST_F(HostSessionTest, RelaysTicksAndStepsSendEverythingHeld) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  AddPeer(2, PeerHost(2), "Two");
  Deliver(KeyMessage(true, 1, 42), PeerHost(1));
  Deliver(ChatMessage(2, "hello"), PeerHost(2));
  RunSecond();
  // A query from an address with no slot is answered too, and its reply must be held like the
  // rest.
  Deliver({SERVER_QUERY}, PeerHost(9));
  for (const uint8_t type : {KEY_DOWN, CHAT, SERVER_PLAYER_STATE, SERVER_PING}) {
    EXPECT_FALSE(OfType(PeerHost(2), type).empty()) << int{type};
  }
  EXPECT_FALSE(To(PeerHost(9)).empty());
  // Every datagram produced by the host's handling, ticks and steps was sent while held.
  for (const auto& sent : sent_) EXPECT_TRUE(sent.held) << int{sent.bytes[0]} << " " << sent.host;
  // Sent straight on the network rather than through the host, so it goes out unheld.
  network_.SendBare(SERVER_PING);  // outside the host's own work
  EXPECT_FALSE(sent_.back().held);
}

TEST_F(HostSessionTest, MessagesNamingASlotFromAnyoneButItsOwnerAreIgnored) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  AddPeer(2, PeerHost(2), "Two");
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"another address", KeyMessage(true, 1, 5)},  // from 10.0.0.2
      {"an empty slot", KeyMessage(true, 9, 5)},
      {"past the table", KeyMessage(true, 65535, 5)},
      {"chat", ChatMessage(1, "spoof")},
      {"chat relay", SlotMessage(CHAT_RELAY, 1)},
      {"disconnect", SlotMessage(CLIENT_DISCONNECT, 1)},
  };
  for (const auto& [what, message] : cases) {
    Deliver(message, PeerHost(2));
    EXPECT_TRUE(sent_.empty()) << what;
  }
  // The right address with the wrong port is another sender as well.
  Deliver(KeyMessage(true, 1, 5), PeerHost(1), kPort + 1);  // right address, wrong port
  // The local player's slot keeps its default address, but its changes never
  // come over the network.
  Deliver(KeyMessage(true, 0, 5), state_.ClientSlots[0]->Host,
          static_cast<uint16_t>(state_.ClientSlots[0]->Port));
  // No attempt sent anything, changed slot 1's record or keys, touched the local player's keys or
  // showed chat.
  EXPECT_TRUE(sent_.empty());
  ASSERT_EQ(state_.ClientSlots[1].get(), &one);
  EXPECT_EQ(one.Keys[5], 0);
  EXPECT_EQ(state_.ClientSlots[0]->Keys[5], 0);
  EXPECT_TRUE(fakes_.chat.empty());
  // CLIENT_ALIVE resets silence only when it comes from the slot's owner.
  one.Silence = 5;
  Deliver(SlotMessage(CLIENT_ALIVE, 1), PeerHost(2));
  EXPECT_EQ(one.Silence, 5);
  Deliver(SlotMessage(CLIENT_ALIVE, 1), PeerHost(1));
  EXPECT_EQ(one.Silence, 0);
}

TEST_F(HostSessionTest, ChatIsShownUnderThePlayersNameAndRelayedWithItsLength) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "Alice");
  // An empty chat is still shown and relayed; the relay carries the text with its length.
  Deliver(ChatMessage(1, ""), PeerHost(1));
  Deliver(ChatMessage(1, "hi all"), PeerHost(1));
  // CHAT_RELAY is forwarded as received, trailing bytes included, but not shown locally.
  Deliver({CHAT_RELAY, 1, 0, 1, 2, 3}, PeerHost(1));
  // CHAT_IGNORED is neither shown nor relayed.
  Deliver({CHAT_IGNORED, 1, 0}, PeerHost(1));
  ASSERT_EQ(fakes_.chat.size(), 2u);
  EXPECT_EQ(fakes_.chat[0].name, "Alice");
  EXPECT_EQ(fakes_.chat[0].text, "");
  EXPECT_EQ(fakes_.chat[1].text, "hi all");
  EXPECT_EQ(fakes_.chat[1].nameColour, kChatPlayerName);
  EXPECT_EQ(fakes_.chat[1].textColour, kChatPlayerText);
  // The sender is among the peers the relays go to, so its own messages come back to it in order.
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{ChatMessage(1, ""), ChatMessage(1, "hi all"),
                                                 Bytes{CHAT_RELAY, 1, 0, 1, 2, 3}}));
}

TEST_F(HostSessionTest, ListenServersOwnKeysAndChatGoToEveryPeer) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  AddPeer(4, PeerHost(4), "Four");
  // The local player's messages go out under slot 0, just as any slot's messages look on the wire.
  Host().SendKeyToPeers(7, true);
  Host().SendChatToPeers("gg");
  const std::vector<Bytes> expected{KeyMessage(true, 0, 7), ChatMessage(0, "gg")};
  EXPECT_EQ(To(PeerHost(1)), expected);
  EXPECT_EQ(To(PeerHost(4)), expected);
  // Two messages to each of two peers, and nothing for the host's own slot.
  EXPECT_EQ(sent_.size(), 4u);
}

// --- Leaving ---

TEST_F(HostSessionTest, DisconnectWithAnEmptyQueueSavesRemovesAndTellsTheOthers) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  AddPeer(2, PeerHost(2), "Two");
  // Set so the saved file proves the disconnect wrote the player's current state.
  one.Player.Get()->Kills = 17;
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));
  const auto saved = ReadPlayerFile(dir_.Player("One"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Kills, 17u);
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  // Slots 0 and 2 remain; the leaver's player left the map, so only the host's and Two's players
  // are on it.
  EXPECT_EQ(state_.SlotCount, 2);
  EXPECT_EQ(To(PeerHost(2)), (std::vector<Bytes>{SlotMessage(CLIENT_DISCONNECT, 1)}));
  // Only the others are told; the leaver gets no echo of its own disconnect.
  EXPECT_TRUE(To(PeerHost(1)).empty());
  ASSERT_EQ(fakes_.chat.size(), 1u);
  EXPECT_EQ(fakes_.chat[0].text, "One disconnected.");
  EXPECT_EQ(map_.ObjectCount(), 2u);
}

TEST_F(HostSessionTest, APeerWhosePlayerIsGoneLeavesItsAccountFileAsItWas) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  // Raw text that is no player record, so any save would show as a change.
  std::ofstream(dir_.Player("One"), std::ios::binary) << "the account";
  // The player is destroyed but the slot is still held, so the disconnect has no player to save.
  map_.DestroyObject(*one.Player.Get());
  const int saves = fakes_.saves;
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));
  EXPECT_EQ(fakes_.saves, saves);
  std::ifstream in(dir_.Player("One"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the account");
  // The peer still leaves, and the log says why nothing was saved.
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  ASSERT_FALSE(fakes_.errors.empty());
  EXPECT_NE(fakes_.errors.back().find("One.plr"), std::string::npos) << fakes_.errors.back();
}

TEST_F(HostSessionTest, DisconnectDuringAPlayerTransferIsSavedAtOnceAndRemovedWhenItEnds) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  AddPeer(2, PeerHost(2), "Two");
  // With slots 0 to 2 held, this joiner is slot 3, and its players request starts the transfer
  // that makes the disconnect below wait.
  Deliver({CLIENT_JOIN}, PeerHost(3));
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, 3), PeerHost(3));  // the transfer runs
  one.Player.Get()->Deaths = 3;
  // During a transfer the leaver is saved at once but keeps its slot, so the joiner's running slot
  // list is not disturbed.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));
  EXPECT_EQ(ReadPlayerFile(dir_.Player("One"))->Deaths, 3u);
  EXPECT_NE(state_.ClientSlots[1], nullptr);
  EXPECT_TRUE(Host().IsDisconnectPending(1));
  // A second disconnect neither removes the slot nor adds a second pending entry.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));  // asked twice, listed once
  // The tick leaves it in place while the transfer still runs.
  Host().NetworkTick();
  EXPECT_NE(state_.ClientSlots[1], nullptr);

  // "Default" is refused, which removes the only queued entry and ends the transfer; the next tick
  // then carries out the pending removal and tells slot 2.
  Deliver(LoginMessage(3, "Default", ""), PeerHost(3));  // refused: the transfer ends
  sent_.clear();
  Host().NetworkTick();
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  // 15 is the CLIENT_DISCONNECT type, since OfType filtered on it.
  EXPECT_EQ(OfType(PeerHost(2), CLIENT_DISCONNECT), (std::vector<Bytes>{SlotMessage(15, 1)}));
  EXPECT_FALSE(Host().IsDisconnectPending(1));
}

TEST_F(HostSessionTest, DisconnectWhileSomeoneMerelyWaitsRemovesAtOnce) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  AddPeer(2, PeerHost(2), "Two");
  Deliver({CLIENT_JOIN}, PeerHost(3));
  Deliver({CLIENT_JOIN}, PeerHost(4));
  // Peer 3 is logged in but has asked for no transfer, and peer 4 waits behind it.
  QueueAndLogIn(PeerHost(3), "Third");  // logged in, but no transfer yet
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  EXPECT_FALSE(Host().IsDisconnectPending(1));
  EXPECT_EQ(OfType(PeerHost(2), CLIENT_DISCONNECT), (std::vector<Bytes>{SlotMessage(15, 1)}));
  // Both waiters are still queued.
  EXPECT_EQ(Host().QueueLength(), 2);
}

TEST_F(HostSessionTest, PeerWithoutTheMapLeavesTheQueueAtOnceAndTheNextIsInvited) {
  AddLocalPlayer();
  // Peer 1 has logged in and sent its budget, so its login placed a player on the map.
  QueueAndLogIn(PeerHost(1), "Mapless");
  Deliver(MaxDownMessage(1, 4096), PeerHost(1));
  Deliver({CLIENT_JOIN}, PeerHost(2));
  Deliver({CLIENT_JOIN}, PeerHost(3));
  sent_.clear();
  // Only the entry's own address and port may give its place up; the slot of
  // one that merely waits cannot be named away either.
  Deliver(SlotMessage(CLIENT_NOMAP, 1), PeerHost(9));
  // The same address with another port is refused as well, as the unchanged queue length shows.
  Deliver(SlotMessage(CLIENT_NOMAP, 1), PeerHost(1), kPort + 1);
  EXPECT_EQ(Host().QueueLength(), 3);
  Deliver(SlotMessage(CLIENT_NOMAP, 1), PeerHost(1));
  EXPECT_EQ(Host().FindQueued(1), nullptr);
  EXPECT_EQ(Host().QueueLength(), 2);
  EXPECT_TRUE(To(PeerHost(1)).empty());
  // 110 is the SERVER_JOIN_ACCEPT type, and slot 2 is the next waiter's ID.
  EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT), (std::vector<Bytes>{SlotMessage(110, 2)}));
  EXPECT_TRUE(To(PeerHost(3)).empty());
  // The player its login placed went with it.
  EXPECT_EQ(map_.ObjectCount(), 1u);
  // One in the middle of the queue leaves without disturbing the head.
  sent_.clear();
  // Slot 3 is behind the head, so its leaving sends nothing and peer 2 stays at the head.
  Deliver(SlotMessage(CLIENT_NOMAP, 3), PeerHost(3));
  EXPECT_EQ(Host().QueueLength(), 1);
  EXPECT_NE(Host().FindQueued(2), nullptr);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(HostSessionTest, NoMapFromAPlayerInTheGameChangesNothing) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  sent_.clear();
  // CLIENT_NOMAP only concerns queued entries; from a joined player it neither removes nor
  // postpones anything.
  Deliver(SlotMessage(CLIENT_NOMAP, 1), PeerHost(1));
  EXPECT_NE(state_.ClientSlots[1], nullptr);
  EXPECT_FALSE(Host().IsDisconnectPending(1));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(HostSessionTest, PostponedRemovalNeverHitsTheNextHolderOfTheSlot) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  Deliver({CLIENT_JOIN}, PeerHost(3));
  // Slot 2, since the host holds 0 and One holds 1; the running transfer postpones the disconnect
  // below.
  Deliver(SlotMessage(CLIENT_REQUEST_PLAYERS, 2), PeerHost(3));  // the transfer runs
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));       // postponed
  Deliver(LoginMessage(2, "Default", ""), PeerHost(3));          // the queue empties
  // With the queue now empty, a repeated disconnect removes slot 1 at once and clears its pending
  // mark.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));       // now at once
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  EXPECT_FALSE(Host().IsDisconnectPending(1));
  // A newcomer takes slot 1, and the tick must not carry out the old removal on it.
  AddPeer(1, PeerHost(5), "Newcomer");
  Host().NetworkTick();
  EXPECT_NE(state_.ClientSlots[1], nullptr);
}

TEST_F(HostSessionTest, SilentPeerIsPingedTwentyOneTimesThenTimedOutSavedAndRemoved) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "Quiet").Player.Get()->Kills = 9;
  TNetObjCont& two = AddPeer(2, PeerHost(2), "Chatty");
  // Each tick pings both, but only Chatty's silence is reset, so Quiet's grows by one a tick.
  for (int tick = 1; tick <= 21; ++tick) {
    Host().NetworkTick();
    two.Silence = 0;  // Chatty answers every ping
  }
  // Quiet gets one ping per tick for all 21 ticks and still holds its slot.
  EXPECT_EQ(OfType(PeerHost(1), SERVER_PING).size(), 21u);
  EXPECT_NE(state_.ClientSlots[1], nullptr);
  fakes_.chat.clear();
  sent_.clear();
  // The twenty-second tick removes it: a time-out notice with its slot in brackets, the usual
  // disconnect line, and slot 2 is told.
  Host().NetworkTick();
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  ASSERT_EQ(fakes_.chat.size(), 2u);
  EXPECT_EQ(fakes_.chat[0].text, "(1)Quiet timed out");
  EXPECT_EQ(fakes_.chat[1].text, "Quiet disconnected.");
  EXPECT_EQ(OfType(PeerHost(2), CLIENT_DISCONNECT), (std::vector<Bytes>{SlotMessage(15, 1)}));
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_PING).empty());
  // What it did before it fell silent is kept.
  const auto saved = ReadPlayerFile(dir_.Player("Quiet"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Kills, 9u);
  // The save goes once through the fakes' later-write path, to Quiet's file.
  EXPECT_EQ(fakes_.laterWrites, (std::vector<fs::path>{dir_.Player("Quiet")}));
}

// --- Saves of the players in the game ---

TEST_F(HostSessionTest, EveryoneInTheGameIsSavedEveryMinuteButNotTheHostOrTheQueue) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One").Player.Get()->Kills = 4;
  AddPeer(2, PeerHost(2), "Two", 12, 13);
  // Slot 3 joins and logs in as Waiting but stays in the queue, so it must not be saved with the
  // others.
  Deliver({CLIENT_JOIN}, PeerHost(3));
  Deliver(LoginMessage(3, "Waiting", "pw"), PeerHost(3));
  fakes_.laterWrites.clear();
  // Keeps every slot and the queue head from timing out while the seconds pass.
  const auto tickKeepingEveryoneAlive = [&] {
    Host().NetworkTick();
    ForEachOccupied(state_, [](TNetObjCont& record) { record.Silence = 0; });
    if (state_.JoinQueue) state_.JoinQueue->Silence = 0;
  };
  // kSaveIntervalSeconds minus one ticks pass without a save.
  for (int second = 1; second < THostSession::kSaveIntervalSeconds; ++second) {
    tickKeepingEveryoneAlive();
  }
  EXPECT_TRUE(fakes_.laterWrites.empty());
  // Changed just before the saving tick, so Two's file must show cell 20.
  state_.ClientSlots[2]->Player.Get()->CellX = 20;
  tickKeepingEveryoneAlive();
  // The saving tick writes One and Two in slot order; the host in slot 0 and the queued Waiting
  // are left out.
  EXPECT_EQ(fakes_.laterWrites, (std::vector<fs::path>{dir_.Player("One"), dir_.Player("Two")}));
  const auto one = ReadPlayerFile(dir_.Player("One"));
  const auto two = ReadPlayerFile(dir_.Player("Two"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(one->Kills, 4u);
  EXPECT_EQ(two->CellX, 20);
  EXPECT_FALSE(fs::exists(dir_.Player("Host")));
  // The next round comes a minute later, not sooner.
  fakes_.laterWrites.clear();
  // The count restarts after each round, so the next save needs another full interval.
  for (int second = 1; second < THostSession::kSaveIntervalSeconds; ++second) {
    tickKeepingEveryoneAlive();
  }
  EXPECT_TRUE(fakes_.laterWrites.empty());
  tickKeepingEveryoneAlive();
  EXPECT_EQ(fakes_.laterWrites.size(), 2u);
}

TEST_F(HostSessionTest, SaveOfASlotWritesOnlyAJoinedPeersRealPlayer) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One").Player.Get()->Deaths = 2;
  // Hollow keeps its slot, but its player is taken off the map and freed.
  TNetObjCont& empty = AddPeer(2, PeerHost(2), "Hollow");
  FreePlacedPlayer(empty);
  TNetObjCont& nameless = AddPeer(3, PeerHost(3), "Nameless");
  // A login name that leaves the folder, so a save under it would write outside Players.
  nameless.LoginName = "../Escape";
  // Files that must outlive a save from no player.
  WritePlayerFile(dir_.Player("Hollow"), "Hollow", PlainField("old"), 7, 8);
  const auto hollowBefore = ReadPlayerFile(dir_.Player("Hollow"));

  struct Case {
    uint32_t slot;
    bool saved;
    bool reported;
  };
  const Case cases[] = {
      {0, false, false},                         // the listen server's own player
      {1, true, false},       {2, false, true},  // joined, but its player is gone
      {3, false, true},                          // a login name that is no file name
      {9, false, false},                         // nobody there
      {100000, false, false},
  };
  // The return says whether a file was written, and an error is reported only for joined slots
  // that cannot be saved; the host's slot, an empty slot and a number past the table return false
  // quietly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    fakes_.errors.clear();
    EXPECT_EQ(Host().SaveJoinedPlayer(c.slot), c.saved);
    EXPECT_EQ(!fakes_.errors.empty(), c.reported);
  }
  // Across all the cases only One's file was written.
  EXPECT_EQ(fakes_.laterWrites, (std::vector<fs::path>{dir_.Player("One")}));
  const auto one = ReadPlayerFile(dir_.Player("One"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Deaths, 2u);
  const auto hollowAfter = ReadPlayerFile(dir_.Player("Hollow"));
  ASSERT_NE(hollowAfter, nullptr);
  EXPECT_EQ(hollowAfter->CellX, hollowBefore->CellX);
  // Saving all joined players writes One alone and returns the count, 1.
  EXPECT_EQ(Host().SaveAllJoinedPlayers(), 1);
}

TEST_F(HostSessionTest, DisconnectOfAPeerWithoutAPlayerKeepsItsFile) {
  AddLocalPlayer();
  TNetObjCont& one = AddPeer(1, PeerHost(1), "One");
  // The player is freed before the file is written, so the disconnect finds a joined slot with no
  // player.
  FreePlacedPlayer(one);
  WritePlayerFile(dir_.Player("One"), "One", PlainField("pw"), 7, 8);
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(1));
  EXPECT_EQ(state_.ClientSlots[1], nullptr);
  const auto kept = ReadPlayerFile(dir_.Player("One"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->CellX, 7);
  // The slot is still freed, the file keeps cell 7, and an error is reported.
  EXPECT_FALSE(fakes_.errors.empty());
}

// --- Once-a-second and any-time messages ---

TEST_F(HostSessionTest, EveryPeerGetsEveryPlayersStateOnceASecondWithoutCredentials) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One", 7, 8);
  AddPeer(3, PeerHost(3), "Three");
  // A plain password on the host's own player must still not reach the peers.
  state_.ClientSlots[0]->Player.Get()->Password = PlainField("localsecret");
  fakes_.dayTime = 500;
  RunSecond();
  for (int peer : {1, 3}) {
    // Each peer gets three states in slot order 0, 1 and 3: the host and both peers, itself
    // included.
    const auto states = OfType(PeerHost(peer), SERVER_PLAYER_STATE);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(U16(states[0], 1), 0);
    EXPECT_EQ(U16(states[1], 1), 1);
    EXPECT_EQ(U16(states[2], 1), 3);
    for (const Bytes& b : states) {
      // A 7-byte header, then the record; bytes 3 and 4 hold the day time low byte first, so 500
      // is 244 and 1.
      ASSERT_EQ(b.size(), 7u + TPlayer::kRecordSize);
      EXPECT_EQ(b[3], 500 & 255);
      EXPECT_EQ(b[4], 500 >> 8);
      // Record bytes 70 to 99 are zero, the same span the join transfer blanks.
      EXPECT_TRUE(
          std::all_of(b.begin() + 7 + 70, b.begin() + 7 + 100, [](uint8_t v) { return v == 0; }));
    }
    // Record offset 41 holds CellX, so player 1, placed at 7,8, reads 7.
    EXPECT_EQ(U16(states[1], 7 + 41), 7);  // CellX of player 1
  }
  // Once the second's tick has run, slot 1's byte count for the second is back at zero.
  EXPECT_EQ(state_.ClientSlots[1]->BytesThisSecond, 0u);
}

TEST_F(HostSessionTest, StatesAreSpreadOverTheStepsAndTellWhereEachPlayerIsNow) {
  AddLocalPlayer();
  constexpr int kPeers = 100;
  // A hundred peers with addresses built from the ID's high and low byte, plus the host, make 101
  // players.
  for (int id = 1; id <= kPeers; ++id) {
    AddPeer(static_cast<uint16_t>(id),
            "10.1." + std::to_string(id / 256) + "." + std::to_string(id % 256),
            "P" + std::to_string(id));
  }
  // Counts every state by receiving peer and the slot it describes, across the whole second.
  std::map<std::pair<std::string, uint16_t>, int> statesPerPeerAndSlot;
  for (uint64_t step = 0; step < THostSession::kStepsPerSecond; ++step) {
    // A player moves during the second; whoever hears of it later hears the
    // newer cell.
    state_.ClientSlots[50]->Player.Get()->CellX = static_cast<uint16_t>(step);
    sent_.clear();
    // Each step tells only some peers, and player 50's record carries the cell set just before
    // that step.
    Host().Step();
    std::set<std::string> told;
    for (const auto& datagram : sent_) {
      if (datagram.bytes[0] != SERVER_PLAYER_STATE) continue;
      told.insert(datagram.host);
      ++statesPerPeerAndSlot[{datagram.host, U16(datagram.bytes, 1)}];
      if (U16(datagram.bytes, 1) == 50) {
        EXPECT_EQ(U16(datagram.bytes, 7 + 41), step);
      }
    }
    // 100 peers over 40 steps: two or three a step.
    EXPECT_GE(told.size(), 2u);
    EXPECT_LE(told.size(), 3u);
  }
  // Each peer heard each of the 101 players exactly once.
  EXPECT_EQ(statesPerPeerAndSlot.size(), size_t{kPeers} * (kPeers + 1));
  for (const auto& [key, count] : statesPerPeerAndSlot) EXPECT_EQ(count, 1) << key.first;
}

TEST_F(HostSessionTest, QueryIsAnsweredToItsSourceAtAnyTime) {
  AddLocalPlayer();
  state_.MaxPlayers = 16;
  Deliver({CLIENT_JOIN}, PeerHost(1));
  // The query comes from an address with no entry and is answered to that address and port.
  Deliver({SERVER_QUERY}, "192.168.1.50", 2001);
  // A bare join counts once its peer speaks again.
  Deliver(LoginMessage(1, "Anna", "pw"), PeerHost(1));
  // After the login the same query reports two players.
  Deliver({SERVER_QUERY}, "192.168.1.50", 2001);
  // SERVER_INFO holds the player count and MaxPlayers 16, both little-endian 16-bit, then the map
  // name; first only the host counts, then the logged-in joiner too.
  EXPECT_EQ(To("192.168.1.50", 2001),
            (std::vector<Bytes>{{SERVER_INFO, 1, 0, 16, 0, 'T', 'o', 'w', 'n'},
                                {SERVER_INFO, 2, 0, 16, 0, 'T', 'o', 'w', 'n'}}));
}

TEST_F(HostSessionTest, AnnouncementsGoToPeersInSlotOrderWithIdAndDayTime) {
  AddLocalPlayer();
  // Added out of order, slot 5 before 2, to show that sending follows slot order.
  AddPeer(5, PeerHost(5), "Five");
  AddPeer(2, PeerHost(2), "Two");
  Deliver({CLIENT_JOIN}, PeerHost(9));  // joining peers hear of it through the download
  sent_.clear();
  // A bullet that is never on the map; AnnounceObject needs only its record.
  TBullet bullet;
  bullet.ID = 77;
  bullet.CellX = 4;
  Host().AnnounceObject(bullet, 1234);
  // One datagram per joined peer; the queued peer 9 and the host's own slot get none.
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].host, PeerHost(2));
  EXPECT_EQ(sent_[1].host, PeerHost(5));
  const Bytes& b = sent_[0].bytes;
  EXPECT_EQ(b.size(), 9u + TBullet::kRecordSize);
  EXPECT_EQ(b[0], SERVER_OBJECT_CREATED);
  // Byte 1 is the low byte of ID 77, bytes 5 and 6 the given day time 1234, and offset 9 the
  // bullet's class code.
  EXPECT_EQ(b[1], 77);
  EXPECT_EQ(U16(b, 5), 1234);
  EXPECT_EQ(U16(b, 9), kBulletCode);
  // The announcement is charged to the receiving peer's byte count for the second.
  EXPECT_EQ(state_.ClientSlots[2]->BytesThisSecond, b.size());
}

TEST_F(HostSessionTest, ShutdownTellsEveryPeerAndADedicatedServersSlotZeroToo) {
  // On a dedicated server slot 0 belongs to a peer, so it is told like any other.
  state_.DedicatedMode = true;
  AddPeer(0, PeerHost(1), "Zero");
  AddPeer(1, PeerHost(2), "One");
  Host().SendServerClosed();
  EXPECT_EQ(To(PeerHost(1)), (std::vector<Bytes>{{SERVER_CLOSED}}));
  EXPECT_EQ(To(PeerHost(2)), (std::vector<Bytes>{{SERVER_CLOSED}}));
}

TEST_F(HostSessionTest, ClientSideMessagesAreIgnored) {
  AddLocalPlayer();
  Deliver({CLIENT_JOIN}, PeerHost(1));
  sent_.clear();
  // Types the host itself sends are dropped when they come from a peer: no reply, and the queue
  // unchanged.
  for (uint8_t type : {SERVER_PING, SERVER_CLOSED, SERVER_JOIN_DONE, DENY_JOIN}) {
    Deliver({type, 1, 0, 0, 0, 0, 0, 0}, PeerHost(1));
  }
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(Host().QueueLength(), 1);
}

// --- Hostile datagrams ---

TEST_F(HostSessionTest, AnyTypeAndLengthFromAnySourceKeepsTheTablesWhole) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  // Fixed seed, so every run sends the same datagrams.
  std::mt19937 random(1234);
  // Empty and very short lengths, then 130, 259, 400, values either side of 32768, and 65535.
  const size_t lengths[] = {0, 1, 2, 3, 4, 6, 7, 9, 130, 259, 400, 32768, 32769, 65535};
  // Every type byte with each of the fourteen lengths: 3584 datagrams in all.
  for (int type = 0; type < 256; ++type) {
    for (const size_t length : lengths) {
      Bytes bytes(length);
      for (auto& b : bytes) b = static_cast<uint8_t>(random());
      if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(type);
      // Half the time the slot bytes name 0, 1 or 2 (the host, the peer, or nobody), so handlers
      // get past the slot lookup.
      if (bytes.size() > 2 && random() % 2 == 0) {
        bytes[1] = static_cast<uint8_t>(random() % 3);  // a slot that exists now and then
        bytes[2] = 0;
      }
      // A name with path characters now and then.
      if (type == CLIENT_LOGIN && bytes.size() > 12)
        std::copy_n("../../x\0pw", 10, bytes.begin() + 3);
      // Sent at random from the peer's own address or an unknown one.
      Deliver(bytes, random() % 2 ? PeerHost(1) : PeerHost(7));
      // A tick after each length-4 datagram of types 0, 16, 32 and on, sixteen in all, and a step
      // after every datagram.
      if (type % 16 == 0 && length == 4) Host().NetworkTick();
      Host().Step();
    }
  }
  // The slot count must still match the slots actually occupied, and the host's slot is still
  // filled.
  EXPECT_EQ(OccupiedCount(), state_.SlotCount);
  EXPECT_NE(state_.ClientSlots[0], nullptr);
  // Any file touched lies directly in Players, and nothing was made anywhere else under the
  // scratch folder.
  for (const fs::path& path : fakes_.pathsTouched) {
    EXPECT_EQ(path.parent_path(), dir_.Path() / "Players") << path;
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
    EXPECT_TRUE(entry.path().parent_path() == dir_.Path() / "Players" ||
                entry.path() == dir_.Path() / "Players")
        << entry.path();
  }
}

// --- The entry for every datagram ---

TEST_F(HostSessionTest, NetLogKeepsEveryDatagramWithTheLoginPasswordMasked) {
  // Logs go to netlog.txt in the scratch folder while NetLogEnabled is set.
  TLogFiles logs(dir_.Path());
  state_.Logs = &logs;
  state_.NetLogEnabled = true;
  Deliver({CLIENT_JOIN}, PeerHost(1));
  Deliver(LoginMessage(1, "Al", "pw"), PeerHost(1));
  // Two bytes is too short for a key message, yet the datagram is logged.
  Deliver({KEY_DOWN, 1}, PeerHost(1));  // logged, though too short to handle
  Deliver({}, PeerHost(1));             // nothing to log
  std::ifstream in(dir_.Path() / "netlog.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  // Each line's message follows its " | " separator: the bytes as three-digit decimals, then a
  // carriage return.
  auto message = [](const std::string& line) { return line.substr(line.find(" | ") + 3); };
  EXPECT_EQ(message(lines[0]), "010 \r");
  // The login: type 11, slot 1 as 001 000, "Al" as 065 108 with its terminator, then the two
  // password bytes masked as ***.
  EXPECT_EQ(message(lines[1]), "011 001 000 065 108 000 *** *** \r");
  EXPECT_EQ(message(lines[2]), "002 001 \r");
}

TEST(WorldRecordSize, ComesFromTheClassTable) {
  // Each class code maps to the size of its record; a player record is 123 bytes.
  EXPECT_EQ(WorldRecordSize(kPlayerCode), 123u);
  EXPECT_EQ(WorldRecordSize(kBulletCode), static_cast<uint32_t>(TBullet::kRecordSize));
  EXPECT_EQ(WorldRecordSize(kItemCode), static_cast<uint32_t>(TItem::kRecordSize));
  // Codes for classes without a record, and codes not in the table, give 0.
  EXPECT_EQ(WorldRecordSize(kInventoryCode), 0u);  // a widget without a record
  EXPECT_EQ(WorldRecordSize(0), 0u);
  EXPECT_EQ(WorldRecordSize(14), 0u);
  EXPECT_EQ(WorldRecordSize(65535), 0u);
}

}  // namespace
