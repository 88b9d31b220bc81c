// What keeps one peer from freezing, locking or flooding a host: password
// checks off the game thread and their limits per address, repeated join
// steps answered without doing the work twice, one player per name, a queue
// of peers that are there, and chat that cannot flood or forge lines.
#include <gtest/gtest.h>

#include "shell/HostSessionFixture.h"

namespace {

using namespace nettest;
using namespace hosttest;

// The helpers build on HostSessionTest. Join delivers a CLIENT_JOIN and then walks the JoinQueue
// list to find the entry whose host and port match the source.
class HostDefences : public HostSessionTest {
 protected:
  // Joins from the source and returns the entry's ID.
  uint16_t Join(const std::string& host, uint16_t port = kPort) {
    Deliver({CLIENT_JOIN}, host, port);
    for (const TNetObjCont* e = state_.JoinQueue.get(); e != nullptr; e = e->Next.get()) {
      if (e->Host == host && e->Port == port) return e->ID;
    }
    // Returning 0 lets the test go on after the recorded failure; later steps then name slot 0.
    ADD_FAILURE() << host << ":" << port << " is not queued";
    return 0;
  }
  // A wrong password for Victim from the source.
  void WrongLogin(const std::string& host, uint16_t port = kPort) {
    // Each wrong login joins afresh from the given port and expects the wrong-password denial as
    // the last packet to that source. Clearing sent_ afterwards keeps the next call's checks to
    // its own packets.
    Deliver(LoginMessage(Join(host, port), "Victim", "guess"), host, port);
    EXPECT_EQ(To(host, port).back(), Deny("wrong Password"));
    sent_.clear();
  }
  // Denials filters the packets sent to the host down to those of type DENY_LOGIN.
  std::vector<Bytes> Denials(const std::string& host) { return OfType(host, DENY_LOGIN); }
  static Bytes Deny(const char* text) { return TextMessage(DENY_LOGIN, text); }
};

// --- Logins off the game thread ---

TEST_F(HostDefences, ACheckRunsOffTheGameThreadWhileQueriesAndTicksGoOn) {
  // The gate holds the password check on the worker until Open is called. With settleLogins_
  // false, the test calls SettleLogins itself.
  WorkerGate gate;
  fakes_.gate = &gate;
  settleLogins_ = false;
  AddLocalPlayer();
  AddPeer(2, PeerHost(2), "Player");
  WritePlayerFile(dir_.Player("Slow"), "Slow", HashedField("pw", 3));
  const uint16_t id = QueueAndLogIn(PeerHost(1), "Slow", "pw");
  // This waits until one check is held at the gate, so the query, the tick and the poll below all
  // run while that check is still pending.
  gate.AwaitWaiting(1);
  // While the hash runs the host answers and ticks; the login waits.
  Deliver({SERVER_QUERY}, PeerHost(9));
  EXPECT_EQ(OfType(PeerHost(9), SERVER_INFO).size(), 1u);
  Host().NetworkTick();
  EXPECT_EQ(OfType(PeerHost(2), SERVER_PING).size(), 1u);
  // Polling while the gate is closed sends no accept, and the entry stays queued.
  Host().PollLogins();
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).empty());
  ASSERT_NE(Host().FindQueued(id), nullptr);

  gate.Open();
  Host().SettleLogins();
  EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 1u);
  EXPECT_EQ(fakes_.chat.back().text, "Slow connected.");
}

TEST_F(HostDefences, RepeatedJoinAndLoginAreAnsweredWithoutASecondEntryOrCheck) {
  // Dedicated mode numbers slots from 0, so the first entry's ID is 0 and its join accept is
  // {SERVER_JOIN_ACCEPT, 0, 0}.
  state_.DedicatedMode = true;  // slot IDs from 0
  WorkerGate gate;
  fakes_.gate = &gate;
  settleLogins_ = false;
  Deliver({CLIENT_JOIN}, PeerHost(1));
  Deliver({CLIENT_JOIN}, PeerHost(1));  // the accept was lost
  EXPECT_EQ(OfType(PeerHost(1), SERVER_JOIN_ACCEPT),
            (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 0, 0}, {SERVER_JOIN_ACCEPT, 0, 0}}));
  EXPECT_EQ(Host().QueueLength(), 1);

  Deliver(LoginMessage(0, "Newbie", "pw"), PeerHost(1));
  gate.AwaitWaiting(1);
  Deliver(LoginMessage(0, "Newbie", "pw"), PeerHost(1));  // repeated while it runs
  gate.Open();
  Host().SettleLogins();
  Deliver(LoginMessage(0, "Newbie", "pw"), PeerHost(1));  // repeated after the accept
  Host().SettleLogins();
  // Three login messages produce one check and one save. Of the two accepts, one comes from the
  // settled check and one answers the repeat sent after it. The repeat sent while the check ran
  // gets no answer of its own.
  EXPECT_EQ(fakes_.checks, 1);
  EXPECT_EQ(fakes_.saves, 1);
  EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 2u);
  EXPECT_TRUE(Denials(PeerHost(1)).empty());
  EXPECT_EQ(map_.ObjectCount(), 1u);  // one player for the entry
  EXPECT_EQ(Host().QueueLength(), 1);
}

TEST_F(HostDefences, AnEntryThatLeavesDuringItsCheckGetsNoAnswerAndNoFile) {
  state_.DedicatedMode = true;  // slot IDs from 0
  WorkerGate gate;
  fakes_.gate = &gate;
  settleLogins_ = false;
  QueueAndLogIn(PeerHost(1), "Leaver", "pw");
  gate.AwaitWaiting(1);
  // The disconnect names slot 0 from the entry's own source, so the entry leaves at once. The
  // check's later result is then dropped with no accept, no player file and no map object.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 0), PeerHost(1));
  EXPECT_EQ(Host().QueueLength(), 0);
  gate.Open();
  Host().SettleLogins();
  EXPECT_TRUE(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).empty());
  EXPECT_FALSE(fs::exists(dir_.Player("Leaver")));
  EXPECT_EQ(map_.ObjectCount(), 0u);
}

// --- Limits per address ---

TEST_F(HostDefences, FiveWrongPasswordsInAMinuteRefuseTheAddressForAMinuteWithoutHashing) {
  // Five wrong passwords, each from a different port of one address, run five checks. The sixth
  // login from that address is refused before hashing, so the check count stays at 5.
  WritePlayerFile(dir_.Player("Victim"), "Victim", HashedField("right", 1));
  for (int i = 0; i < 5; ++i) {
    WrongLogin(PeerHost(1), static_cast<uint16_t>(kPort + i));
  }
  EXPECT_EQ(fakes_.checks, 5);
  // The sixth, from any port of the address, is refused before any hash.
  Deliver(LoginMessage(Join(PeerHost(1), kPort + 9), "Victim", "right"), PeerHost(1), kPort + 9);
  EXPECT_EQ(To(PeerHost(1), kPort + 9).back(), Deny(THostSession::kTooManyAttemptsText));
  EXPECT_EQ(fakes_.checks, 5);
  // Another address logs in meanwhile.
  QueueAndLogIn(PeerHost(2), "Victim", "right");
  EXPECT_EQ(OfType(PeerHost(2), SERVER_LOGIN_ACCEPT).size(), 1u);
  // This removes the second address's accepted entry before the timed part of the test.
  Host().RemoveQueuedSlot(state_.JoinQueue->ID);

  // After 59 ticks the address is still refused. One more tick, the 60th, lets its next login
  // through, so here a minute is 60 NetworkTicks.
  for (int tick = 0; tick < 59; ++tick) Host().NetworkTick();
  sent_.clear();
  Deliver(LoginMessage(Join(PeerHost(1), kPort + 10), "Victim", "right"), PeerHost(1), kPort + 10);
  EXPECT_EQ(To(PeerHost(1), kPort + 10).back(), Deny(THostSession::kTooManyAttemptsText));
  Host().NetworkTick();
  sent_.clear();
  Deliver(LoginMessage(Join(PeerHost(1), kPort + 11), "Victim", "right"), PeerHost(1), kPort + 11);
  EXPECT_EQ(To(PeerHost(1), kPort + 11).back(), (Bytes{SERVER_LOGIN_ACCEPT}));
}

TEST_F(HostDefences, OneCheckPerAddressAtATime) {
  state_.DedicatedMode = true;  // slot IDs from 0
  WorkerGate gate;
  fakes_.gate = &gate;
  settleLogins_ = false;
  Deliver({CLIENT_JOIN}, PeerHost(1), kPort);
  Deliver({CLIENT_JOIN}, PeerHost(1), kPort + 1);
  Deliver({CLIENT_JOIN}, PeerHost(2), kPort);
  Deliver(LoginMessage(0, "First", "pw"), PeerHost(1), kPort);
  gate.AwaitWaiting(1);
  Deliver(LoginMessage(1, "Second", "pw"), PeerHost(1), kPort + 1);
  // While the first address's check is held, its second port is refused outright with the
  // too-many-attempts text.
  EXPECT_EQ(To(PeerHost(1), kPort + 1),
            (std::vector<Bytes>{Deny(THostSession::kTooManyAttemptsText)}));
  Deliver(LoginMessage(2, "Third", "pw"), PeerHost(2), kPort);  // another address
  // A second waiting check shows the other address was not held back, giving two checks in total.
  gate.AwaitWaiting(2);
  gate.Open();
  Host().SettleLogins();
  EXPECT_EQ(fakes_.checks, 2);
  EXPECT_EQ(OfType(PeerHost(2), SERVER_LOGIN_ACCEPT).size(), 1u);
}

TEST_F(HostDefences, TenNewAccountsAnHourFromOneAddress) {
  // The first ten new names from one address each get an accept and a file. The eleventh is
  // refused with no file and no check.
  for (int i = 0; i < 11; ++i) {
    sent_.clear();
    const std::string name = "Alt" + std::to_string(i);
    QueueAndLogIn(PeerHost(1), name, "pw");
    if (i < 10) {
      EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 1u) << name;
      EXPECT_TRUE(fs::exists(dir_.Player(name)));
    } else {
      EXPECT_EQ(Denials(PeerHost(1)),
                (std::vector<Bytes>{Deny(THostSession::kTooManyAccountsText)}));
      EXPECT_FALSE(fs::exists(dir_.Player(name)));
    }
    while (state_.JoinQueue) Host().RemoveQueuedSlot(state_.JoinQueue->ID);
  }
  EXPECT_EQ(fakes_.checks, 10);
  // Known accounts still log in from there.
  QueueAndLogIn(PeerHost(1), "Alt3", "pw");
  EXPECT_EQ(OfType(PeerHost(1), SERVER_LOGIN_ACCEPT).size(), 1u);
}

TEST_F(HostDefences, TheServerOptionLiftsTheLimitsForTests) {
  // With LoginLimits off, eight wrong passwords, six joins from one address and twelve new
  // accounts all pass.
  state_.Options.LoginLimits = false;
  WritePlayerFile(dir_.Player("Victim"), "Victim", HashedField("right", 1));
  for (int i = 0; i < 8; ++i) WrongLogin(PeerHost(1), static_cast<uint16_t>(kPort + i));
  for (int i = 0; i < 6; ++i)
    Deliver({CLIENT_JOIN}, PeerHost(1), static_cast<uint16_t>(kPort + 20 + i));
  EXPECT_EQ(Host().QueueLength(), 6);
  for (int i = 0; i < 12; ++i) {
    Deliver(LoginMessage(state_.JoinQueue->ID, "Many" + std::to_string(i), "pw"), PeerHost(1),
            static_cast<uint16_t>(state_.JoinQueue->Port));
    ASSERT_TRUE(state_.JoinQueue != nullptr);
    EXPECT_EQ(state_.JoinQueue->LoginStep, TNetObjCont::TLoginStep::Accepted) << i;
    // Each round removes the accepted head and queues a new join, so a head is there for the next
    // login.
    Host().RemoveQueuedSlot(state_.JoinQueue->ID);
    Deliver({CLIENT_JOIN}, PeerHost(1), static_cast<uint16_t>(kPort + 40 + i));
  }
}

// --- One name, one player ---

TEST_F(HostDefences, ANameInTheGameOrTheQueueIsRefusedWhateverItsCase) {
  AddLocalPlayer();
  state_.UserName = "Host";
  AddPeer(2, PeerHost(2), "Freshmeat");
  WritePlayerFile(dir_.Player("Freshmeat"), "Freshmeat", HashedField("pw", 1));
  WritePlayerFile(dir_.Player("Waiting"), "Waiting", HashedField("pw", 2));
  QueueAndLogIn(PeerHost(3), "Waiting", "pw");  // stays in the queue as the head
  ASSERT_EQ(OfType(PeerHost(3), SERVER_LOGIN_ACCEPT).size(), 1u);
  // Names are compared case-insensitively against players in the game, entries in the queue and
  // the host's own UserName. The login ID is taken from the second entry because the earlier login
  // stays at the head.
  const char* names[] = {"Freshmeat", "freshmeat", "FRESHMEAT", "waiting", "host"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    sent_.clear();
    Deliver({CLIENT_JOIN}, PeerHost(4));
    const uint16_t id = state_.JoinQueue->Next->ID;
    Deliver(LoginMessage(id, name, "pw"), PeerHost(4));
    EXPECT_EQ(Denials(PeerHost(4)), (std::vector<Bytes>{Deny("Already logged in")}));
    EXPECT_EQ(Host().QueueLength(), 1);
  }
  // Refused names run no check; the single check is the earlier login's.
  EXPECT_EQ(fakes_.checks, 1);
}

TEST_F(HostDefences, NamesMatchTheirFileWhateverTheCaseAndTheFileKeepsItsFirstSpelling) {
  WritePlayerFile(dir_.Player("Freshmeat"), "Freshmeat", PlainField("pw"));
  // Player names match their files case-insensitively, and the stored spelling is the one shown in
  // the connect line and kept as LoginName.
  QueueAndLogIn(PeerHost(1), "freshMEAT", "wrong");
  EXPECT_EQ(Denials(PeerHost(1)), (std::vector<Bytes>{Deny("wrong Password")}));
  QueueAndLogIn(PeerHost(2), "freshmeat", "pw");
  EXPECT_EQ(OfType(PeerHost(2), SERVER_LOGIN_ACCEPT).size(), 1u);
  EXPECT_EQ(fakes_.chat.back().text, "Freshmeat connected.");
  EXPECT_EQ(state_.JoinQueue->LoginName, "Freshmeat");
  // The plain password was rewritten hashed into the one file.
  const auto files =
      std::distance(fs::directory_iterator(dir_.Path() / "Players"), fs::directory_iterator());
  // The plain password was rewritten hashed into the existing file rather than into a second file.
  // So the folder holds only the template and this player.
  EXPECT_EQ(files, 2);  // Default and Freshmeat
  const auto saved = ReadPlayerFile(dir_.Player("Freshmeat"));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->NameText(), "Freshmeat");
  EXPECT_TRUE(IsHashedField(saved->Password));
  // The template is nobody's account, in any case.
  Host().RemoveQueuedSlot(state_.JoinQueue->ID);
  // The template name is refused in any case as an illegal user name.
  QueueAndLogIn(PeerHost(3), "dEFAULT", "");
  EXPECT_EQ(Denials(PeerHost(3)), (std::vector<Bytes>{Deny("Illegal Username: Default")}));
}

// --- A queue of peers that are there ---

TEST_F(HostDefences, AtMostFourEntriesFromOneAddressAndAnotherAddressStillGetsIn) {
  for (int i = 0; i < 6; ++i) Deliver({CLIENT_JOIN}, PeerHost(1), static_cast<uint16_t>(kPort + i));
  // Each address may hold four entries. The fifth and sixth are denied with DENY_JOIN, while a
  // join from another address is still queued as the fifth entry.
  EXPECT_EQ(Host().QueueLength(), 4);
  for (int i = 4; i < 6; ++i) {
    EXPECT_EQ(To(PeerHost(1), static_cast<uint16_t>(kPort + i)),
              (std::vector<Bytes>{TextMessage(DENY_JOIN, THostSession::kTooManyJoinsText)}));
  }
  Deliver({CLIENT_JOIN}, PeerHost(2));
  EXPECT_EQ(Host().QueueLength(), 5);
}

TEST_F(HostDefences, ARepeatedJoinWhileWaitingHearsItsPositionAgain) {
  Deliver({CLIENT_JOIN}, PeerHost(1));
  Deliver({CLIENT_JOIN}, PeerHost(2));
  Deliver({CLIENT_JOIN}, PeerHost(3));
  sent_.clear();
  Deliver({CLIENT_JOIN}, PeerHost(2));
  // A repeated join from a waiting source is answered with a queue-position message and adds no
  // entry.
  EXPECT_EQ(To(PeerHost(2)), (std::vector<Bytes>{{SERVER_QUEUE_POSITION, 3, 2}}));
  EXPECT_EQ(Host().QueueLength(), 3);
}

TEST_F(HostDefences, AQueuedDisconnectFromItsOwnSourceRemovesTheEntry) {
  state_.DedicatedMode = true;          // slot IDs from 0
  Deliver({CLIENT_JOIN}, PeerHost(1));  // 0, the head
  Deliver({CLIENT_JOIN}, PeerHost(2));  // 1
  Deliver({CLIENT_JOIN}, PeerHost(3));  // 2
  // From anyone else, or naming another entry, nothing happens.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 2), PeerHost(9));
  Deliver(SlotMessage(CLIENT_DISCONNECT, 2), PeerHost(3), kPort + 1);
  Deliver(SlotMessage(CLIENT_DISCONNECT, 1), PeerHost(3));
  EXPECT_EQ(Host().QueueLength(), 3);
  Deliver(SlotMessage(CLIENT_DISCONNECT, 2), PeerHost(3));
  EXPECT_EQ(Host().FindQueued(2), nullptr);
  // Removing an entry that is not the head invites nobody.
  EXPECT_TRUE(OfType(PeerHost(2), SERVER_JOIN_ACCEPT).empty());
  // The head leaving invites the next.
  Deliver(SlotMessage(CLIENT_DISCONNECT, 0), PeerHost(1));
  EXPECT_EQ(Host().QueueLength(), 1);
  // When the head leaves, the next entry, ID 1, gets its join accept.
  EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT),
            (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 1, 0}}));
}

TEST_F(HostDefences, SilentWaitingEntriesGoAfterTwentyOneTicksWhileAnsweringOnesStay) {
  AddLocalPlayer();
  // With a local player in the game, slot IDs start at 1.
  Deliver({CLIENT_JOIN}, PeerHost(1));  // 1, the head, silent
  Deliver({CLIENT_JOIN}, PeerHost(2));  // 2, answers its positions
  Deliver({CLIENT_JOIN}, PeerHost(3));  // 3, silent
  for (int tick = 1; tick <= 20; ++tick) {
    Host().NetworkTick();
    // Our client answers with its slot, which it has not been told yet.
    Deliver(SlotMessage(CLIENT_ALIVE, 0), PeerHost(2));
  }
  EXPECT_EQ(Host().QueueLength(), 3);
  sent_.clear();
  Host().NetworkTick();
  // After 20 ticks all three entries remain, and the 21st tick drops both silent ones. The
  // answering entry is kept even though its CLIENT_ALIVE named slot 0, and it becomes the head
  // with an accept.
  EXPECT_EQ(Host().QueueLength(), 1);
  EXPECT_NE(Host().FindQueued(2), nullptr);
  EXPECT_EQ(OfType(PeerHost(2), SERVER_JOIN_ACCEPT),
            (std::vector<Bytes>{{SERVER_JOIN_ACCEPT, 2, 0}}));
  // The head's time-out is told; waiting entries that never logged in go
  // without a line.
  std::vector<std::string> lines;
  for (const ChatLine& line : fakes_.chat) lines.push_back(line.text);
  EXPECT_EQ(lines, std::vector<std::string>{"(1) timed out on connect"});
}

TEST_F(HostDefences, ServerInfoCountsPlayersAndTheQueueEntriesThatSpokeAgain) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "One");
  Deliver({CLIENT_JOIN}, PeerHost(2));  // the head
  Deliver({CLIENT_JOIN}, PeerHost(3));
  Deliver({CLIENT_JOIN}, PeerHost(4));
  Deliver({CLIENT_JOIN}, PeerHost(5));
  Deliver(LoginMessage(2, "Two", "pw"), PeerHost(2));
  Deliver(SlotMessage(CLIENT_ALIVE, 0), PeerHost(3));
  Deliver({SERVER_QUERY}, PeerHost(9));
  const auto info = OfType(PeerHost(9), SERVER_INFO);
  ASSERT_EQ(info.size(), 1u);
  // The count at offset 1 of SERVER_INFO is 4. It leaves out the two entries that never spoke
  // after joining.
  EXPECT_EQ(U16(info[0], 1), 4);  // host, One, Two and the peer at .3
}

// --- Chat ---

TEST_F(HostDefences, ChatIsCleanedCutAndRelayedAsShown) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "Mallory");
  AddPeer(2, PeerHost(2), "Bob");
  struct Case {
    const char* what;
    std::string sent;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"forged line", "hi\r\n00:00:01 | SERVER: Bob disconnected.",
       "hi00:00:01 | SERVER: Bob disconnected."},
      {"controls and delete",
       "a\x01\tb\x7f"
       "c\x1b[31m",
       "abc[31m"},
      {"long", std::string(32000, 'x'), std::string(200, 'x')},
      {"long with controls", std::string(50, '\n') + std::string(300, 'y'), std::string(200, 'y')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sent_.clear();
    fakes_.chat.clear();
    // A new tick starts a fresh second, so each case has its full per-second chat allowance.
    Host().NetworkTick();  // a fresh second
    Deliver(ChatMessage(1, c.sent), PeerHost(1));
    ASSERT_EQ(fakes_.chat.size(), 1u);
    EXPECT_EQ(fakes_.chat[0].text, c.shown);
    // The cleaned text, not the raw text, is relayed to the other player and echoed back to the
    // sender.
    EXPECT_EQ(OfType(PeerHost(2), CHAT), (std::vector<Bytes>{ChatMessage(1, c.shown)}));
    EXPECT_EQ(OfType(PeerHost(1), CHAT), (std::vector<Bytes>{ChatMessage(1, c.shown)}));
  }
}

TEST_F(HostDefences, FiveChatLinesASecondFromAPlayerTheRestDropped) {
  AddLocalPlayer();
  AddPeer(1, PeerHost(1), "Mallory");
  AddPeer(2, PeerHost(2), "Bob");
  Host().NetworkTick();
  fakes_.chat.clear();
  sent_.clear();
  for (int i = 0; i < 8; ++i) Deliver(ChatMessage(1, "spam" + std::to_string(i)), PeerHost(1));
  for (int i = 0; i < 3; ++i) Deliver(SlotMessage(CHAT_RELAY, 1), PeerHost(1));
  Deliver(ChatMessage(2, "bob speaks"), PeerHost(2));  // Bob has his own allowance
  // Of eight lines from one player only the first five show, and the three CHAT_RELAY messages
  // beyond the allowance send nothing. The other player's line is counted separately, making six
  // chat lines and six CHAT packets to that player.
  ASSERT_EQ(fakes_.chat.size(), 6u);
  EXPECT_EQ(fakes_.chat[4].text, "spam4");
  EXPECT_EQ(fakes_.chat[5].text, "bob speaks");
  EXPECT_EQ(OfType(PeerHost(2), CHAT).size(), 6u);
  EXPECT_TRUE(OfType(PeerHost(2), CHAT_RELAY).empty());
  Host().NetworkTick();
  // After the next tick the first player's allowance is back.
  Deliver(ChatMessage(1, "next second"), PeerHost(1));
  EXPECT_EQ(fakes_.chat.back().text, "next second");
}

}  // namespace
