// The UDP endpoint over loopback, and the address rule its sends use.
#include "platform/posix/PosixUdpEndpoint.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using platform::DatagramSource;
using platform::ParseDottedQuad;
using platform::PosixUdpEndpoint;

bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

TEST(UdpEndpoint, DottedQuadParsing) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001},
      {"010.001.000.001", true, 0x0A010000 | 1},  // leading zeros read as decimal
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"256.1.1.1", false, 0},
      {"1.2.3", false, 0},
      {"1.2.3.4.5", false, 0},
      {"a.b.c.d", false, 0},
      {"", false, 0},
      {"ECant Resolve...Check your Internet connection", false, 0},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseDottedQuad(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    // The value is compared only when a parse was expected and happened.
    if (c.ok && parsed) {
      EXPECT_EQ(*parsed, c.address) << c.text;
    }
  }
}

TEST(UdpEndpoint, LoopbackRoundTripReportsTheSender) {
  PosixUdpEndpoint a, b;
  std::string error;
  ASSERT_TRUE(a.Bind(0, error)) << error;
  ASSERT_TRUE(b.Bind(0, error)) << error;
  ASSERT_NE(a.LocalPort(), 0);
  a.SetRemote("127.0.0.1", b.LocalPort());
  const std::array<uint8_t, 3> payload = {255, 1, 2};
  a.Send(payload.data(), payload.size());
  ASSERT_TRUE(WaitReadable(b.Descriptor()));
  std::array<uint8_t, 16> buffer{};
  DatagramSource source;
  const auto n = b.Receive(buffer.data(), buffer.size(), source);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 3u);
  EXPECT_EQ(buffer[0], 255);
  EXPECT_EQ(buffer[2], 2);
  EXPECT_EQ(source.host, "127.0.0.1");
  EXPECT_EQ(source.port, a.LocalPort());
  // Nothing is waiting now, so Receive returns no value at once.
  EXPECT_FALSE(b.Receive(buffer.data(), buffer.size(), source).has_value());
}

TEST(UdpEndpoint, OversizedDatagramReportsItsFullLengthWithoutOverrun) {
  PosixUdpEndpoint a, b;
  std::string error;
  ASSERT_TRUE(a.Bind(0, error));
  ASSERT_TRUE(b.Bind(0, error));
  a.SetRemote("127.0.0.1", b.LocalPort());
  std::vector<uint8_t> big(100, 7);
  a.Send(big.data(), big.size());
  ASSERT_TRUE(WaitReadable(b.Descriptor()));
  std::array<uint8_t, 8> small{};
  DatagramSource source;
  const auto n = b.Receive(small.data(), small.size(), source);
  ASSERT_TRUE(n.has_value());
  // The returned length is the datagram's full 100 bytes even though only 8 fit. A caller must
  // compare it with its buffer size to spot a cut datagram.
  EXPECT_EQ(*n, 100u);
}

// Sends one byte from `from` to host:port, and returns where the answer of
// `to` (sent to the source it saw) comes from, as `from` sees it.
std::string AnswerSource(PosixUdpEndpoint& from, PosixUdpEndpoint& to, const std::string& host) {
  // The asker sends a question byte, the answerer replies to the source it saw, and the asker
  // reports where the reply came from.
  const uint8_t ask = 255;
  from.SetRemote(host, to.LocalPort());
  from.Send(&ask, 1);
  if (!WaitReadable(to.Descriptor())) return "no question";
  std::array<uint8_t, 16> buffer{};
  DatagramSource asker;
  if (!to.Receive(buffer.data(), buffer.size(), asker)) return "no question";
  const uint8_t answer = 254;
  to.SetRemote(asker.host, asker.port);
  to.Send(&answer, 1);
  if (!WaitReadable(from.Descriptor())) return "no answer";
  DatagramSource answerer;
  if (!from.Receive(buffer.data(), buffer.size(), answerer) || buffer[0] != answer) {
    return "no answer";
  }
  return answerer.host;
}

TEST(UdpEndpoint, AnswersComeFromTheAddressThePeerWroteTo) {
  PosixUdpEndpoint host, peer;
  std::string error;
  ASSERT_TRUE(host.Bind(0, error)) << error;
  ASSERT_TRUE(peer.Bind(0, error)) << error;
  // Every address of 127.0.0.0/8 is this machine's; the kernel would answer
  // from 127.0.0.1 by its routes.
  for (const char* address : {"127.0.0.2", "127.0.1.1", "127.0.0.1", "127.3.4.5", "127.0.0.2"}) {
    EXPECT_EQ(AnswerSource(peer, host, address), address);
  }
}

TEST(UdpEndpoint, UnusableRemoteRaisesNullRemoteAddress) {
  PosixUdpEndpoint a;
  std::string error;
  ASSERT_TRUE(a.Bind(0, error));
  // SetRemote accepts the text; the error appears only when Send tries to use it.
  a.SetRemote("ECant Resolve...Check your Internet connection", 1910);
  const uint8_t byte = 255;
  try {
    a.Send(&byte, 1);
    FAIL() << "no error";
  } catch (const platform::UdpError& e) {
    EXPECT_STREQ(e.what(), "Null Remote Address");
  }
}

// Receivers for batch tests: a socket's receive buffer holds only a few
// hundred small datagrams, so a large batch is spread over several.
struct Sinks {
  // A failed bind throws with the endpoint's error text, so the calling test stops.
  explicit Sinks(size_t count) : endpoints(count) {
    std::string error;
    for (auto& sink : endpoints) {
      if (!sink.Bind(0, error)) throw std::runtime_error(error);
    }
  }
  bool Pending(size_t i) {
    pollfd p{endpoints[i].Descriptor(), POLLIN, 0};
    // A zero timeout reports only data that has already arrived.
    return poll(&p, 1, 0) == 1;
  }
  // Every datagram waiting at sink i, in arrival order, with its sender.
  std::vector<std::vector<uint8_t>> Drain(size_t i, uint16_t expectedSender) {
    std::vector<std::vector<uint8_t>> got;
    std::vector<uint8_t> buffer(40000);
    DatagramSource source;
    // Waits up to 2 s for the first datagram, then keeps reading only while more arrive within 50
    // ms of each other.
    while (WaitReadable(endpoints[i].Descriptor())) {
      const auto n = endpoints[i].Receive(buffer.data(), buffer.size(), source);
      if (!n) break;
      EXPECT_EQ(source.port, expectedSender);
      got.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
      pollfd p{endpoints[i].Descriptor(), POLLIN, 0};
      if (poll(&p, 1, 50) != 1) break;
    }
    return got;
  }
  std::vector<PosixUdpEndpoint> endpoints;
};

// Datagram k of a test: its number in the first two bytes, then filler.
std::vector<uint8_t> Numbered(size_t k, size_t length) {
  // For example, k = 300 gives bytes 0x2C, 0x01, and the filler is 300 × 7 mod 256 = 52.
  std::vector<uint8_t> bytes(length, static_cast<uint8_t>(k * 7));
  bytes[0] = static_cast<uint8_t>(k);
  bytes[1] = static_cast<uint8_t>(k >> 8);
  return bytes;
}

// 120 sends go round-robin to three sinks under nested batches. Sink i must receive k = i, i + 3,
// … in order, each 3 + k bytes long.
TEST(UdpEndpoint, HeldSendsGoOutOnReleaseInOrderToEachPeer) {
  PosixUdpEndpoint host;
  std::string error;
  ASSERT_TRUE(host.Bind(0, error)) << error;
  Sinks sinks(3);
  constexpr size_t kEach = 40;
  {
    platform::SendBatch outer(&host);
    {
      platform::SendBatch inner(&host);
      for (size_t k = 0; k < kEach * sinks.endpoints.size(); ++k) {
        host.SetRemote("127.0.0.1", sinks.endpoints[k % 3].LocalPort());
        const auto bytes = Numbered(k, 3 + k);
        host.Send(bytes.data(), bytes.size());
      }
    }
    // Only the outermost hold lets them go.
    usleep(20000);
    for (size_t i = 0; i < sinks.endpoints.size(); ++i) EXPECT_FALSE(sinks.Pending(i)) << i;
  }
  for (size_t i = 0; i < sinks.endpoints.size(); ++i) {
    const auto got = sinks.Drain(i, host.LocalPort());
    ASSERT_EQ(got.size(), kEach) << "sink " << i;
    for (size_t j = 0; j < kEach; ++j) EXPECT_EQ(got[j], Numbered(i + 3 * j, 3 + i + 3 * j));
  }
}

// A held batch goes out once it reaches kBatchMessages datagrams or kBatchBytes bytes. The one
// datagram over the limit waits for the release.
TEST(UdpEndpoint, AFullBatchGoesOutWithoutWaitingForTheRelease) {
  struct Case {
    const char* what;
    size_t length;
    size_t held;       // datagrams held
    size_t sentEarly;  // of them, out before the release
  };
  constexpr size_t kMessages = PosixUdpEndpoint::kBatchMessages;
  constexpr size_t kLarge = 32000;
  constexpr size_t kLargeFit = PosixUdpEndpoint::kBatchBytes / kLarge;
  const Case cases[] = {
      {"count", 20, kMessages + 1, kMessages},
      {"bytes", kLarge, kLargeFit + 1, kLargeFit},
  };
  for (const Case& c : cases) {
    PosixUdpEndpoint host;
    std::string error;
    ASSERT_TRUE(host.Bind(0, error)) << error;
    // At most 32 datagrams a sink, and one sink per large one.
    const size_t perSink = c.length == kLarge ? 1 : 32;
    // Rounds up, so the last partial group still gets a sink: ceil(held / perSink).
    Sinks sinks((c.held + perSink - 1) / perSink);
    {
      platform::SendBatch batch(&host);
      for (size_t k = 0; k < c.held; ++k) {
        host.SetRemote("127.0.0.1", sinks.endpoints[k / perSink].LocalPort());
        const auto bytes = Numbered(k, c.length);
        host.Send(bytes.data(), bytes.size());
      }
      usleep(20000);
      size_t early = 0;
      // Only the first sink slot of each group is polled, and the count is compared with the
      // number of groups the early sends cover.
      for (size_t k = 0; k < c.held; k += perSink) early += sinks.Pending(k / perSink) ? 1 : 0;
      EXPECT_EQ(early, (c.sentEarly + perSink - 1) / perSink) << c.what;
      // The last sink receives the final held datagram, which must still be waiting.
      EXPECT_FALSE(sinks.Pending(sinks.endpoints.size() - 1)) << c.what;
    }
    size_t total = 0;
    for (size_t i = 0; i < sinks.endpoints.size(); ++i) {
      const auto got = sinks.Drain(i, host.LocalPort());
      for (size_t j = 0; j < got.size(); ++j) {
        EXPECT_EQ(got[j], Numbered(i * perSink + j, c.length)) << c.what << " sink " << i;
      }
      total += got.size();
    }
    // Every held datagram arrives after the release, none lost or duplicated.
    EXPECT_EQ(total, c.held) << c.what;
  }
}

// Answers sent inside a batch must each leave from the loopback address that peer wrote to, just
// as single sends do.
TEST(UdpEndpoint, HeldAnswersComeFromTheAddressEachPeerWroteTo) {
  PosixUdpEndpoint host;
  std::string error;
  ASSERT_TRUE(host.Bind(0, error)) << error;
  const std::vector<std::string> addresses = {"127.0.0.2", "127.0.1.1", "127.0.0.1", "127.3.4.5"};
  Sinks peers(addresses.size());
  std::array<uint8_t, 16> buffer{};
  std::vector<DatagramSource> askers(addresses.size());
  for (size_t i = 0; i < addresses.size(); ++i) {
    const uint8_t ask = 255;
    peers.endpoints[i].SetRemote(addresses[i], host.LocalPort());
    peers.endpoints[i].Send(&ask, 1);
    ASSERT_TRUE(WaitReadable(host.Descriptor()));
    ASSERT_TRUE(host.Receive(buffer.data(), buffer.size(), askers[i]));
  }
  {
    platform::SendBatch batch(&host);
    for (size_t i = 0; i < addresses.size(); ++i) {
      host.SetRemote(askers[i].host, askers[i].port);
      const uint8_t answer = static_cast<uint8_t>(i);
      host.Send(&answer, 1);
    }
  }
  for (size_t i = 0; i < addresses.size(); ++i) {
    ASSERT_TRUE(WaitReadable(peers.endpoints[i].Descriptor())) << addresses[i];
    DatagramSource answerer;
    ASSERT_TRUE(peers.endpoints[i].Receive(buffer.data(), buffer.size(), answerer));
    EXPECT_EQ(buffer[0], i);
    EXPECT_EQ(answerer.host, addresses[i]);
  }
}

// The throwing Send drops only its own datagram; the held sends before and after it still go out,
// in order.
TEST(UdpEndpoint, AnUnusableRemoteInABatchRaisesAndTheHeldSendsStillGo) {
  PosixUdpEndpoint host;
  std::string error;
  ASSERT_TRUE(host.Bind(0, error)) << error;
  Sinks sinks(1);
  {
    platform::SendBatch batch(&host);
    host.SetRemote("127.0.0.1", sinks.endpoints[0].LocalPort());
    const auto first = Numbered(1, 5);
    host.Send(first.data(), first.size());
    host.SetRemote("not an address", 1910);
    EXPECT_THROW(host.Send(first.data(), first.size()), platform::UdpError);
    host.SetRemote("127.0.0.1", sinks.endpoints[0].LocalPort());
    const auto second = Numbered(2, 6);
    host.Send(second.data(), second.size());
  }
  const auto got = sinks.Drain(0, host.LocalPort());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], Numbered(1, 5));
  EXPECT_EQ(got[1], Numbered(2, 6));
}

TEST(UdpEndpoint, BindingAPortInUseFailsWithAReason) {
  PosixUdpEndpoint a, b;
  std::string error;
  ASSERT_TRUE(a.Bind(0, error));
  EXPECT_FALSE(b.Bind(a.LocalPort(), error));
  // The error text names the port that was in use, and the failed endpoint is left with descriptor
  // −1.
  EXPECT_NE(error.find(std::to_string(a.LocalPort())), std::string::npos);
  EXPECT_EQ(b.Descriptor(), -1);
}

}  // namespace
