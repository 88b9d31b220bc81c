// A dedicated server's console against a host session on a recording
// endpoint: the status lines, say, kick with its save, refusal and removal,
// save, quit, help, and what it answers to lines it does not know.
#include "shell/ServerConsole.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shell/HostSessionFixture.h"

namespace {

using namespace nettest;
using namespace hosttest;

// Builds a TServerConsole over the fixture's host session. Its print and quit hooks are captured,
// so each test can read what was printed and how often quit ran.
class ServerConsoleTest : public HostSessionTest {
 protected:
  ServerConsoleTest() {
    state_.DedicatedMode = true;
    state_.MaxPlayers = 16;
    fakes_.mapName = "Save2";
    TServerConsole::Hooks hooks;
    hooks.print = [this](const std::string& line) { printed_.push_back(line); };
    hooks.quit = [this] { ++quits_; };
    // A fixed uptime makes the status line predictable: 3725 s is 1 h, 2 min and 5 s, which the
    // status test expects as 1:02:05.
    hooks.uptimeSeconds = [] { return int64_t{3725}; };
    console_ = std::make_unique<TServerConsole>(state_, Host(), std::move(hooks));
  }

  TNetObjCont& AddPeer(uint16_t id, const std::string& host, const std::string& name) {
    return HostSessionTest::AddPeer(id, host, name, 5 + id, 6);
  }
  void Join(const std::string& host) { Deliver({CLIENT_JOIN}, host); }
  // Clearing first makes the result hold only the lines printed by this one Execute call.
  std::vector<std::string> Run(const std::string& line) {
    printed_.clear();
    console_->Execute(line);
    return printed_;
  }

  std::unique_ptr<TServerConsole> console_;
  std::vector<std::string> printed_;
  int quits_ = 0;
};

TEST_F(ServerConsoleTest, StatusListsTheMapUptimePlayersAndTheQueue) {
  TNetObjCont& ann = AddPeer(0, "127.0.0.1", "Ann");
  ann.Silence = 2;
  AddPeer(3, "127.0.0.2", "Bob");
  host_->NetworkTick();  // a second of pings and states: the byte figures fill
  // Set again after the tick so the status line reads "heard 2 s ago" whatever the tick did to the
  // value.
  ann.Silence = 2;
  Join("127.0.0.9");  // one waiting, not logged in

  const std::vector<std::string> lines = Run("status");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "map Save2, up 1:02:05, 2 of 16 players, 1 waiting");
  // The byte figure is read back from the slot rather than fixed, so this test does not rest on
  // packet sizes.
  const uint32_t annBytes = state_.ClientSlots[0]->BytesLastSecond;
  EXPECT_GT(annBytes, 0u);
  EXPECT_EQ(lines[1], "  slot 0  Ann  127.0.0.1:5000  heard 2 s ago  " + std::to_string(annBytes) +
                          " bytes in the last second");
  // Bob's line is matched only by its prefix, since his byte count is not pinned down here.
  EXPECT_NE(lines[2].find("slot 3  Bob  127.0.0.2:5000"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "  queue 1  slot 1  (no login yet)  127.0.0.9:5000  heard 0 s ago");
}

TEST_F(ServerConsoleTest, SayIsAServerChatLineHereAndForEveryPeer) {
  AddPeer(0, "127.0.0.1", "Ann");
  AddPeer(1, "127.0.0.2", "Bob");
  // The spaces after "say" and at the end are dropped from the text, and say prints nothing on the
  // console.
  EXPECT_TRUE(Run("say  the server restarts at noon ").empty());
  ASSERT_EQ(fakes_.chat.size(), 1u);
  EXPECT_EQ(fakes_.chat[0].name, "SERVER");
  EXPECT_EQ(fakes_.chat[0].text, "the server restarts at noon");
  for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
    EXPECT_EQ(To(host),
              (std::vector<Bytes>{ChatMessage(kServerChatSlot, "the server restarts at noon")}))
        << host;
  }
  // A bare say gets the usage line and adds no chat line.
  EXPECT_EQ(Run("say"), (std::vector<std::string>{"Usage: say TEXT"}));
  EXPECT_EQ(fakes_.chat.size(), 1u);
}

TEST_F(ServerConsoleTest, KickSavesRefusesAndRemovesThePlayerByNameOrSlot) {
  struct Case {
    const char* what;
    const char* line;
    const char* refusal;
  };
  const Case cases[] = {
      {"by name, any letter case, with a reason", "kick ann  spawn camping",
       "Kicked: spawn camping"},
      {"by slot, without a reason", "kick 0", "Kicked: by the operator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no sends, no chat and no file for Ann, so the later checks see only
    // this case's kick.
    sent_.clear();
    fakes_.chat.clear();
    fs::remove(dir_.Player("Ann"));
    AddPeer(0, "127.0.0.1", "Ann");
    AddPeer(1, "127.0.0.2", "Bob");

    // "ann" in lower case still finds Ann. The reason is whatever follows the name, less the extra
    // spaces.
    EXPECT_EQ(Run(c.line), (std::vector<std::string>{"Kicked Ann (slot 0)."}));
    const auto saved = ReadPlayerFile(dir_.Player("Ann"));
    ASSERT_NE(saved, nullptr) << "the file is written before the player goes";
    EXPECT_EQ(saved->NameText(), "Ann");
    EXPECT_EQ(To("127.0.0.1"), (std::vector<Bytes>{TextMessage(DENY_JOIN, c.refusal)}));
    // Gone as its own CLIENT_DISCONNECT would leave it: slot empty, player
    // off the map, the others told, the chat line.
    EXPECT_EQ(state_.ClientSlots[0], nullptr);
    EXPECT_EQ(state_.SlotCount, 1);
    EXPECT_EQ(To("127.0.0.2"), (std::vector<Bytes>{SlotMessage(CLIENT_DISCONNECT, 0)}));
    ASSERT_FALSE(fakes_.chat.empty());
    EXPECT_EQ(fakes_.chat.back().text, "Ann disconnected.");
    // Bob is removed so the next case can add both peers again into the same slots.
    host_->RemovePlayer(1);
  }
  // After both cases every player has been removed, so nothing is left on the map.
  EXPECT_EQ(map_.ObjectCount(), 0u);
}

TEST_F(ServerConsoleTest, KickWaitsForARunningTransferLikeADisconnect) {
  AddPeer(0, "127.0.0.1", "Ann");
  // The queued join leaves a transfer running, so the kick sends the refusal and defers the
  // removal.
  Join("127.0.0.9");
  Run("kick Ann");
  EXPECT_EQ(To("127.0.0.1").front(), TextMessage(DENY_JOIN, "Kicked: by the operator"));
  EXPECT_NE(state_.ClientSlots[0], nullptr) << "removed after the transfer";
  EXPECT_TRUE(host_->IsDisconnectPending(0));
  // Leaving already: a second kick finds nobody and sends nothing more.
  sent_.clear();
  // A player with a removal pending no longer counts as in the game.
  EXPECT_EQ(Run("kick Ann"), (std::vector<std::string>{"No player Ann in the game."}));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ServerConsoleTest, KickAnswersWhenNobodyMatches) {
  AddPeer(2, "127.0.0.1", "Ann");
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"kick", "Usage: kick NAME|SLOT [REASON]"},
      {"kick Zed", "No player Zed in the game."},
      {"kick 5", "No player 5 in the game."},                // an empty slot
      {"kick 99999999", "No player 99999999 in the game."},  // past the table
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.line), (std::vector<std::string>{c.answer})) << c.line;
  }
  // None of these lines sent anything, and Ann stays in her slot.
  EXPECT_TRUE(sent_.empty());
  EXPECT_NE(state_.ClientSlots[2], nullptr);
}

TEST_F(ServerConsoleTest, SaveWritesEveryJoinedPlayersFile) {
  AddPeer(0, "127.0.0.1", "Ann");
  AddPeer(4, "127.0.0.2", "Bob");
  EXPECT_EQ(Run("save"), (std::vector<std::string>{"Saved 2 players."}));
  EXPECT_NE(ReadPlayerFile(dir_.Player("Ann")), nullptr);
  EXPECT_NE(ReadPlayerFile(dir_.Player("Bob")), nullptr);
  // Bob leaves and Ann's file is deleted, so the second save must write Ann's file again.
  host_->RemovePlayer(4);
  fs::remove(dir_.Player("Ann"));
  // Commands are matched in any letter case. A count of one takes the singular "player".
  EXPECT_EQ(Run("SAVE"), (std::vector<std::string>{"Saved 1 player."}));
  EXPECT_NE(ReadPlayerFile(dir_.Player("Ann")), nullptr);
}

TEST_F(ServerConsoleTest, QuitHelpUnknownAndBlankLines) {
  EXPECT_EQ(Run("quit"), (std::vector<std::string>{"Stopping the server."}));
  EXPECT_EQ(quits_, 1);
  EXPECT_EQ(Run("help").size(), 6u);
  // rfind at position 0 tests that the first help line begins with "status".
  EXPECT_EQ(Run("help")[0].rfind("status", 0), 0u);
  // Misspellings, unknown commands, control bytes and trailing punctuation all get the command
  // list.
  for (const char* line : {"stauts", "kickban Ann", "\x01\x02", "quit!"}) {
    EXPECT_EQ(Run(line), (std::vector<std::string>{TServerConsole::kCommandsText})) << line;
  }
  // Empty or whitespace-only lines print nothing.
  for (const char* line : {"", "   ", "\t\r"}) EXPECT_TRUE(Run(line).empty());
  // Only the first "quit" called the hook. "quit!" did not.
  EXPECT_EQ(quits_, 1);
}

}  // namespace
