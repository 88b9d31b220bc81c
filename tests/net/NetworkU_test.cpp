// The message builders' exact bytes, the receive size rule, the catalogue's
// completeness check and the network log text.
#include "net/NetworkU.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "platform/headless/RecordingUdpEndpoint.h"
#include "platform/posix/PosixUdpEndpoint.h"

namespace {

using Bytes = std::vector<uint8_t>;

using FakeEndpoint = platform::RecordingUdpEndpoint;

class NetworkBuilders : public ::testing::Test {
 protected:
  // The constructor's remote is set before any test sends, so every builder below has a
  // destination without the test setting one.
  NetworkBuilders() : net_(true, 1910, 4096, 8000, std::make_unique<FakeEndpoint>(sent_)) {
    net_.SetRemote("10.0.0.2", 1911);
  }
  // Needs at least one send beforehand, because back() on an empty vector is undefined.
  const Bytes& Last() { return sent_.back().bytes; }
  // Declared before net_, so it is constructed first and still exists when net_'s recording
  // endpoint is handed a reference to it.
  std::vector<FakeEndpoint::Sent> sent_;
  TNetwork net_;
};

// Each builder returns the length of the datagram it sent, and multi-byte fields go low byte
// first. For example, SendServerDayTime(57600) writes 57600 = 0xE100 as 00 E1 00 00, and
// SendServerInfo(3, 1024, "Town") writes 3 as 03 00 and 1024 as 00 04. The name then follows with
// no terminating zero.
TEST_F(NetworkBuilders, FixedLayoutsAreLittleEndianAtTheirOffsets) {
  struct Case {
    const char* what;
    std::function<uint32_t(TNetwork&)> build;
    Bytes expected;
  };
  const Case cases[] = {
      {"KEY_DOWN", [](TNetwork& n) { return n.SendKey(true, 0x0102, 5); }, {2, 0x02, 0x01, 5}},
      {"KEY_UP", [](TNetwork& n) { return n.SendKey(false, 7, 255); }, {1, 7, 0, 255}},
      {"CLIENT_JOIN", [](TNetwork& n) { return n.Connect("1.2.3.4", 1910); }, {10}},
      {"CLIENT_MAXDOWN", [](TNetwork& n) { return n.SendClientMaxDown(3, 0x01020304); },
       {12, 3, 0, 0x04, 0x03, 0x02, 0x01}},
      {"CLIENT_ALIVE", [](TNetwork& n) { return n.SendSlotMessage(CLIENT_ALIVE, 5); }, {70, 5, 0}},
      {"SERVER_DAYTIME", [](TNetwork& n) { return n.SendServerDayTime(57600); },
       {112, 0x00, 0xE1, 0x00, 0x00}},
      {"SERVER_QUEUE_POSITION", [](TNetwork& n) { return n.SendQueuePosition(4, 2); }, {122, 4, 2}},
      {"SERVER_PING", [](TNetwork& n) { return n.SendBare(SERVER_PING); }, {170}},
      {"SERVER_INFO", [](TNetwork& n) { return n.SendServerInfo(3, 1024, "Town"); },
       {254, 3, 0, 0x00, 0x04, 'T', 'o', 'w', 'n'}},
      {"SERVER_INFO empty map", [](TNetwork& n) { return n.SendServerInfo(0, 8, ""); },
       {254, 0, 0, 8, 0}},
      {"SERVER_MAPNAME empty", [](TNetwork& n) { return n.SendTextMessage(SERVER_MAPNAME, ""); },
       {113}},
      {"DENY_JOIN", [](TNetwork& n) { return n.SendTextMessage(DENY_JOIN, "Server full"); },
       {120, 'S', 'e', 'r', 'v', 'e', 'r', ' ', 'f', 'u', 'l', 'l'}},
      {"CHAT empty", [](TNetwork& n) { return n.SendChat(9, ""); }, {60, 9, 0}},
      {"CLIENT_LOGIN", [](TNetwork& n) { return n.SendClientLogin(1, "Al", "pw"); },
       {11, 1, 0, 'A', 'l', 0, 'p', 'w'}},
      {"CLIENT_LOGIN empty password", [](TNetwork& n) { return n.SendClientLogin(1, "Al", ""); },
       {11, 1, 0, 'A', 'l', 0}},
  };
  // SentThisSecond can only equal this sum if the constructor's SetRemote counted nothing and
  // every builder counted exactly the bytes it returned.
  uint32_t total = 0;
  for (const Case& c : cases) {
    const uint32_t length = c.build(net_);
    EXPECT_EQ(Last(), c.expected) << c.what;
    EXPECT_EQ(length, c.expected.size()) << c.what;
    total += length;
  }
  EXPECT_EQ(net_.SentThisSecond, total);
}

// The destination is read at send time, so changing the remote between two sends redirects only
// the later one.
TEST_F(NetworkBuilders, EverySendGoesToTheCurrentRemote) {
  net_.SendBare(SERVER_PING);
  net_.SetRemote("10.0.0.3", 2000);
  net_.SendBare(SERVER_PING);
  EXPECT_EQ(sent_[0].host, "10.0.0.2");
  EXPECT_EQ(sent_[0].port, 1911);
  EXPECT_EQ(sent_[1].host, "10.0.0.3");
  EXPECT_EQ(sent_[1].port, 2000);
}

// The caller writes the record at RecordOffset(type) and passes the offset just past it; the
// builder fills the header in front. With the 5-byte record: SERVER_OBJECT has offset 1 and length
// 6. SERVER_OBJECT_CREATED has offset 9 (a 4-byte id, then 7 as four bytes) and length 14.
// SERVER_PLAYER_STATE has offset 7 and length 12. SERVER_NEW_PLAYER has offset 3 and length 8.
TEST_F(NetworkBuilders, RecordMessagesSendTheHeaderAndTheRecordTheCallerWrote) {
  // A fake 5-byte record of class 9 written where the caller is told to.
  auto writeRecord = [&](TMessageType type) {
    const size_t at = TNetwork::RecordOffset(type);
    const uint8_t record[] = {9, 0, 0xAA, 0xBB, 0xCC};
    std::copy(std::begin(record), std::end(record), net_.Buffer.begin() + at);
    // The returned end offset is what each Send* call below takes as the message length.
    return at + sizeof record;
  };
  EXPECT_EQ(net_.SendServerObject(writeRecord(SERVER_OBJECT)), 6u);
  EXPECT_EQ(Last(), (Bytes{114, 9, 0, 0xAA, 0xBB, 0xCC}));

  EXPECT_EQ(net_.SendServerObjectCreated(0x01020304, 7, writeRecord(SERVER_OBJECT_CREATED)), 14u);
  EXPECT_EQ(Last(), (Bytes{150, 4, 3, 2, 1, 7, 0, 0, 0, 9, 0, 0xAA, 0xBB, 0xCC}));

  EXPECT_EQ(net_.SendServerPlayerState(2, 1, writeRecord(SERVER_PLAYER_STATE)), 12u);
  EXPECT_EQ(Last(), (Bytes{153, 2, 0, 1, 0, 0, 0, 9, 0, 0xAA, 0xBB, 0xCC}));

  EXPECT_EQ(net_.SendServerNewPlayer(4, writeRecord(SERVER_NEW_PLAYER)), 8u);
  EXPECT_EQ(Last(), (Bytes{116, 4, 0, 9, 0, 0xAA, 0xBB, 0xCC}));

  // Key k lands at byte 3 + k, so the 256 key bytes fill 3..258 and the record starts at 259; 259
  // + 5 = 264.
  std::array<uint8_t, 256> keys{};
  keys[5] = 1;
  keys[255] = 1;
  EXPECT_EQ(net_.SendServerPlayer(6, keys, writeRecord(SERVER_PLAYER)), 264u);
  const Bytes& p = Last();
  EXPECT_EQ(p[0], 115);
  EXPECT_EQ(p[1], 6);
  EXPECT_EQ(p[3 + 5], 255);  // pressed keys travel as 255
  EXPECT_EQ(p[3 + 4], 0);
  EXPECT_EQ(p[3 + 255], 255);
  // The record class byte sits at 259, matching the catalogue's headerLength for SERVER_PLAYER.
  EXPECT_EQ(p[259], 9);
}

// Each send stops exactly at kBufferSize. In the login case the name alone overfills the buffer,
// so the length is the same as for the chat.
TEST_F(NetworkBuilders, TextsThatDoNotFitAreCutAtTheBufferEnd) {
  const std::string huge(TNetwork::kBufferSize + 100, 'x');
  EXPECT_EQ(net_.SendChat(1, huge), TNetwork::kBufferSize);
  EXPECT_EQ(net_.SendClientLogin(1, huge, "secret"), TNetwork::kBufferSize);
}

TEST_F(NetworkBuilders, CountersRollOncePerSecond) {
  net_.SendBare(SERVER_PING);
  net_.SendKey(true, 1, 1);
  net_.RollCounters();
  // 1 byte of ping plus 4 bytes of key message; RollCounters carries them into TotalSent and
  // zeroes the per-second count.
  EXPECT_EQ(net_.TotalSent, 5u);
  EXPECT_EQ(net_.SentThisSecond, 0u);
  net_.SendBuffer(4);  // relayed bytes are metered per peer, not here
  EXPECT_EQ(net_.SentThisSecond, 0u);
  // SendBuffer sends exactly the first 4 bytes of Buffer as they stand.
  EXPECT_EQ(sent_.back().bytes.size(), 4u);
}

// Every byte is printed as three decimal digits and a space. For a type-11 login, the bytes after
// the first zero at or beyond byte 3 print as ***. In the first login the zero after 'A' (065)
// ends the name, so 'p' and 'w' are masked.
TEST(NetworkLog, BytesAsThreeDigitsWithTheLoginPasswordMasked) {
  const uint8_t alive[] = {70, 5, 0};
  EXPECT_EQ(TNetwork::NetLogText(alive, 3), "070 005 000 ");
  const uint8_t join[] = {10};
  EXPECT_EQ(TNetwork::NetLogText(join, 1), "010 ");
  const uint8_t login[] = {11, 1, 0, 'A', 0, 'p', 'w'};
  EXPECT_EQ(TNetwork::NetLogText(login, sizeof login), "011 001 000 065 000 *** *** ");
  // A login without the zero: everything is the name, nothing is masked.
  const uint8_t noZero[] = {11, 1, 0, 'A'};
  EXPECT_EQ(TNetwork::NetLogText(noZero, sizeof noZero), "011 001 000 065 ");
  // The slot bytes may be zero: the name starts at byte 3.
  const uint8_t slotZero[] = {11, 0, 0, 0, 'x'};
  // Byte 3 is itself the zero, so the name is empty and only 'x' is masked.
  EXPECT_EQ(TNetwork::NetLogText(slotZero, sizeof slotZero), "011 000 000 000 *** ");
}

// Class 1 needs a 123-byte record and class 5 a 40-byte one; any other code gives 0, which the
// catalogue treats as unknown.
uint32_t FakeRecordSize(uint16_t classCode) { return classCode == 1 ? 123 : classCode == 5 ? 40 : 0; }

// A message is complete when it reaches its catalogue header length and, for record messages,
// holds the whole record sized by the class code at the record offset. Example: the player message
// is 7 + 123 = 130 bytes, and one byte less fails. SERVER_OBJECT {5, 0} fails because class 5
// needs 40 bytes.
TEST(MessageCatalogue, CompleteMessagesOnly) {
  struct Case {
    Bytes bytes;
    bool complete;
    const char* why;
  };
  Bytes player(7 + 123, 0);
  player[0] = SERVER_PLAYER_STATE;
  // Byte 7 is the record offset for SERVER_PLAYER_STATE, the same offset the record builder test
  // uses.
  player[7] = 1;
  Bytes cutPlayer(player.begin(), player.end() - 1);
  Bytes unknownClass = player;
  unknownClass[7] = 77;
  const Case cases[] = {
      {{KEY_DOWN, 1, 0, 5}, true, "exact header"},
      {{KEY_DOWN, 1, 0, 5, 9, 9}, true, "longer than the header"},
      {{KEY_DOWN, 1, 0}, false, "shorter than the header"},
      {{SERVER_QUERY}, true, "one byte"},
      {{CHAT, 1, 0}, true, "empty chat"},
      {{CHAT, 1}, false, "chat without its slot"},
      {{SERVER_PLAYER_MOVE, 0}, false, "move cut short"},
      {{SERVER_OBJECT, 5, 0}, false, "record cut short"},
      {{SERVER_OBJECT}, false, "record missing"},
      {player, true, "whole player record"},
      {cutPlayer, false, "player record one byte short"},
      {unknownClass, false, "unknown class code"},
      {{99, 1, 2}, false, "unknown type"},
      {{}, false, "empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCompleteMessage(c.bytes.data(), c.bytes.size(), FakeRecordSize), c.complete)
        << c.why;
  }
  ASSERT_NE(FindMessage(SERVER_PLAYER), nullptr);
  EXPECT_EQ(FindMessage(SERVER_PLAYER)->headerLength, 259);
  EXPECT_STREQ(FindMessage(SERVER_INFO)->name, "SERVER_INFO");
  // Zero is not a catalogued type, so FindMessage has no entry for it.
  EXPECT_EQ(FindMessage(0), nullptr);
}

bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Waits up to 2000 ms, so a lost datagram fails the test instead of hanging it.
  return poll(&p, 1, 2000) == 1;
}

TEST(NetworkReceive, DatagramsUpToTheBufferSizeAreReadLongerOnesDropped) {
  // Port 0 lets the system choose, and LocalPort then reports the port actually bound.
  TNetwork host(true, 0, 4096, 4096, std::make_unique<platform::PosixUdpEndpoint>());
  platform::PosixUdpEndpoint peer;
  std::string error;
  ASSERT_TRUE(peer.Bind(0, error));
  peer.SetRemote("127.0.0.1", static_cast<uint16_t>(host.LocalPort));

  std::vector<uint8_t> full(TNetwork::kBufferSize, 7);
  full[0] = CHAT_IGNORED;
  full.back() = 42;
  peer.Send(full.data(), full.size());
  ASSERT_TRUE(WaitReadable(host.Descriptor()));
  auto got = host.Receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Length, TNetwork::kBufferSize);
  EXPECT_EQ(host.Buffer.back(), 42);
  EXPECT_EQ(got->Host, "127.0.0.1");
  EXPECT_EQ(got->Port, peer.LocalPort());

  std::vector<uint8_t> tooLong(TNetwork::kBufferSize + 1, 7);
  peer.Send(tooLong.data(), tooLong.size());
  ASSERT_TRUE(WaitReadable(host.Descriptor()));
  got = host.Receive();
  ASSERT_TRUE(got.has_value());
  // The over-long datagram is consumed, so the next Receive does not see it again, but its Length
  // is 0.
  EXPECT_EQ(got->Length, 0u);  // read and dropped

  // With the queue empty, Receive returns no value instead of blocking.
  EXPECT_FALSE(host.Receive().has_value());
}

TEST(NetworkReceive, PortInUseRaises) {
  TNetwork first(true, 0, 4096, 4096, std::make_unique<platform::PosixUdpEndpoint>());
  // Failing to bind in the constructor surfaces as ENetworkError.
  EXPECT_THROW(TNetwork(false, first.LocalPort, 4096, 4096,
                        std::make_unique<platform::PosixUdpEndpoint>()),
               ENetworkError);
}

}  // namespace
