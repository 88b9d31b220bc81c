// The UDP endpoint over loopback, and the address rule its sends use.
#include "platform/posix/PosixUdpEndpoint.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <array>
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
  EXPECT_EQ(*n, 100u);
}

// Sends one byte from `from` to host:port, and returns where the answer of
// `to` (sent to the source it saw) comes from, as `from` sees it.
std::string AnswerSource(PosixUdpEndpoint& from, PosixUdpEndpoint& to, const std::string& host) {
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
  a.SetRemote("ECant Resolve...Check your Internet connection", 1910);
  const uint8_t byte = 255;
  try {
    a.Send(&byte, 1);
    FAIL() << "no error";
  } catch (const platform::UdpError& e) {
    EXPECT_STREQ(e.what(), "Null Remote Address");
  }
}

TEST(UdpEndpoint, BindingAPortInUseFailsWithAReason) {
  PosixUdpEndpoint a, b;
  std::string error;
  ASSERT_TRUE(a.Bind(0, error));
  EXPECT_FALSE(b.Bind(a.LocalPort(), error));
  EXPECT_NE(error.find(std::to_string(a.LocalPort())), std::string::npos);
  EXPECT_EQ(b.Descriptor(), -1);
}

}  // namespace
