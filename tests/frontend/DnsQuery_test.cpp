// The launcher's DNS client: the query it sends, how it reads replies, the
// wait for the answer, and which name server it asks.
#include "frontend/DnsQuery.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>

#include "FrontendTestSupport.h"
#include "frontend/DnsServer.h"

namespace {

using frontend_test::DnsAnswerRecord;
using frontend_test::DnsReplyTo;
using frontend_test::FakeDnsServer;

// Builds a byte array from int values, each cast to char, so values from 128 to 255 land as the
// matching raw byte.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(static_cast<char>(v));
  return bytes;
}

// The trailing dot in the second call marks the name as already complete, so both spellings must
// give byte-for-byte the same query.
TEST(DnsQueryTest, QueryAsksForTheARecordWithRecursionDesired) {
  const QByteArray expected =
      Bytes({0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 2, 'a', 'b', 1, 'c', 0, 0, 1, 0, 1});
  EXPECT_EQ(BuildDnsQuery(0x1234, QStringLiteral("ab.c")), expected);
  EXPECT_EQ(BuildDnsQuery(0x1234, QStringLiteral("ab.c.")), expected);
}

// A 63-character label is the longest allowed, so it passes. Adding 'y' makes a 64-character
// label, which is refused. The last name has four 63-character labels (4 × 64 = 256 bytes with
// their length bytes), plus 4 for "abc" and 1 for the end, giving 261 bytes, past the 255-byte
// name limit. The other names are refused for empty or missing labels.
TEST(DnsQueryTest, NamesThatCannotBeLabelsGiveNoQuery) {
  const QString label63(63, QLatin1Char('x'));
  EXPECT_FALSE(BuildDnsQuery(1, label63 + QStringLiteral(".com")).isEmpty());
  for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral("a..b"),
                              QStringLiteral(".a"), label63 + QStringLiteral("y.com"),
                              (label63 + QLatin1Char('.')).repeated(4) + QStringLiteral("abc")}) {
    EXPECT_TRUE(BuildDnsQuery(1, name).isEmpty()) << name.toStdString();
  }
}

QByteArray Address(int a, int b, int c, int d) {
  return Bytes({a, b, c, d});
}

// Passes the datagram's exact size, so the reader sees only the reply's bytes and nothing past
// them.
TDnsReply Read(const QByteArray& reply, quint16 id) {
  return ReadDnsReply(reply.constData(), reply.size(), id);
}

// The reader has to skip the CNAME record by its data length to reach the two address records
// behind it.
TEST(DnsQueryTest, ReplyGivesTheFirstAddressRecord) {
  const QByteArray query = BuildDnsQuery(0xBEEF, QStringLiteral("www.example.test"));
  // A CNAME first, then two addresses: the first address counts.
  const QByteArray cname = Bytes({3, 'w', 'e', 'b', 0xC0, 0x10});
  const QByteArray answers = DnsAnswerRecord(5, cname) + DnsAnswerRecord(1, Address(1, 2, 3, 4)) +
                             DnsAnswerRecord(1, Address(5, 6, 7, 8));
  const TDnsReply reply = Read(DnsReplyTo(query, answers, 3), 0xBEEF);
  EXPECT_EQ(reply.Kind, TDnsReplyKind::HasAddress);
  EXPECT_EQ(reply.Address, 0x01020304u);
}

TEST(DnsQueryTest, RepliesWithoutAnAddressOrForAnotherQueryAreTold) {
  const QByteArray query = BuildDnsQuery(7, QStringLiteral("example.test"));
  const QByteArray good = DnsReplyTo(query, DnsAnswerRecord(1, Address(9, 9, 9, 9)), 1);
  struct Case {
    const char* what;
    QByteArray reply;
    quint16 id;
    TDnsReplyKind expected;
  };
  QByteArray notResponse = good;
  // Clearing the top bit of the third header byte turns the DNS reply flag off, so the datagram
  // reads as a query.
  notResponse[2] = static_cast<char>(notResponse[2] & 0x7F);
  QByteArray reservedLabel = good;
  // Byte 12 is the first byte after the 12-byte header, which holds the length of the question's
  // first label; 0x40 gives it the label kind that DNS reserves.
  reservedLabel[12] = static_cast<char>(0x40);
  const Case cases[] = {
      {"good reply", good, 7, TDnsReplyKind::HasAddress},
      {"another id", good, 8, TDnsReplyKind::NotOurs},
      {"a query, not a reply", notResponse, 7, TDnsReplyKind::NotOurs},
      {"name error", DnsReplyTo(query, {}, 0, 3), 7, TDnsReplyKind::NoAddress},
      {"server failure with a record",
       DnsReplyTo(query, DnsAnswerRecord(1, Address(1, 1, 1, 1)), 1, 2), 7,
       TDnsReplyKind::NoAddress},
      {"only an IPv6 record", DnsReplyTo(query, DnsAnswerRecord(28, QByteArray(16, '\1')), 1), 7,
       TDnsReplyKind::NoAddress},
      {"address record of the wrong length",
       DnsReplyTo(query, DnsAnswerRecord(1, Bytes({1, 2, 3})), 1), 7, TDnsReplyKind::NoAddress},
      {"answer count beyond the data", DnsReplyTo(query, {}, 5), 7, TDnsReplyKind::NoAddress},
      {"reserved label kind", reservedLabel, 7, TDnsReplyKind::NoAddress},
      {"header only", good.left(12), 7, TDnsReplyKind::NoAddress},
      {"shorter than a header", good.left(11), 7, TDnsReplyKind::NotOurs},
  };
  // Each case is labelled in the failure output, so a broken case can be told from the others.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.reply, c.id).Kind, c.expected) << c.what;
  }
}

// Every shorter prefix of a good reply must fail without reading past its end. Random datagrams
// may succeed, but only if they are long enough to hold an address record.
TEST(DnsQueryTest, CutOrRandomRepliesNeverReadOutsideTheDatagram) {
  const QByteArray query = BuildDnsQuery(7, QStringLiteral("example.test"));
  const QByteArray good = DnsReplyTo(query, DnsAnswerRecord(1, Address(9, 9, 9, 9)), 1);
  for (qsizetype length = 0; length < good.size(); ++length) {
    // Copied so that the sanitizer sees the exact end of every cut.
    const QByteArray cut = good.left(length);
    EXPECT_NE(Read(cut, 7).Kind, TDnsReplyKind::HasAddress) << length;
  }
  QRandomGenerator random(1234);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 63, so most datagrams are shorter than a full reply.
    QByteArray bytes(static_cast<qsizetype>(random.bounded(64)), '\0');
    for (char& b : bytes) b = static_cast<char>(random.bounded(256));
    // The id is forced to 7 and the reply bit is set, so random datagrams get past the first
    // checks and reach the parsing of records.
    if (bytes.size() >= 3) {
      bytes[0] = 0;
      bytes[1] = 7;
      bytes[2] = static_cast<char>(bytes[2] | 0x80);
    }
    const TDnsReply reply = Read(bytes, 7);
    if (reply.Kind == TDnsReplyKind::HasAddress) {
      // 12 header bytes, a one-byte root name, 10 bytes of type, class, TTL and length, then 4
      // address bytes: this is the smallest datagram that can hold an address record.
      EXPECT_GE(bytes.size(), 12 + 1 + 10 + 4);
    }
  }
}

const QHostAddress kLoopback(QHostAddress::LocalHost);

TEST(DnsLookupTest, AsksTheServerAndGivesTheDottedAddress) {
  // 0xC0A80A05 is 192.168.10.5. The mixed-case lookup name must still match the lower-case entry.
  FakeDnsServer server(kLoopback, 0, {{"game.test", 0xC0A80A05}});
  ASSERT_TRUE(server.Bound());
  EXPECT_EQ(DnsLookupA("Game.Test", kLoopback, server.Port()), "192.168.10.5");
  ASSERT_EQ(server.QueriesSeen(), 1);
  const QByteArray query = server.LastQuery();
  ASSERT_GE(query.size(), 12);
  EXPECT_EQ(static_cast<quint8>(query[2]) & 0x01, 1) << "recursion desired";
  EXPECT_EQ(query.right(4), Bytes({0, 1, 0, 1})) << "type A, class IN";
}

TEST(DnsLookupTest, UnknownNameFailsWithoutWaitingForTheTimeOut) {
  FakeDnsServer server(kLoopback, 0, {});
  ASSERT_TRUE(server.Bound());
  QElapsedTimer elapsed;
  elapsed.start();
  // The server answers an unknown name at once, so the lookup returns on that answer, well inside
  // the 3 seconds checked below.
  EXPECT_EQ(DnsLookupA("missing.test", kLoopback, server.Port()), std::nullopt);
  EXPECT_LT(elapsed.elapsed(), 3000);
  EXPECT_EQ(server.QueriesSeen(), 1);
}

TEST(DnsLookupTest, SilentServerOrAnswerFromAnotherPortTimesOutAfterFourSeconds) {
  // In the first round the server stays silent. In the second it answers from another port, and
  // the lookup must ignore that answer and wait out its time-out.
  for (const bool fromOtherPort : {false, true}) {
    FakeDnsServer server(kLoopback, 0, {{"game.test", 0x7F000001}}, !fromOtherPort, fromOtherPort);
    ASSERT_TRUE(server.Bound());
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(DnsLookupA("game.test", kLoopback, server.Port()), std::nullopt);
    // The 50 ms slack allows for timer granularity. The upper bound is generous because the
    // machine may be busy.
    EXPECT_GE(elapsed.elapsed(), kDnsTimeoutMs - 50);
    EXPECT_LT(elapsed.elapsed(), kDnsTimeoutMs + 4000);
    EXPECT_EQ(server.QueriesSeen(), 1);
  }
}

TEST(DnsLookupTest, ResolveHostThroughTheDnsPortOfALoopbackServer) {
  // The shipped lookup always uses port 53; this needs the rights to bind it.
  const QHostAddress address(QStringLiteral("127.0.0.153"));
  FakeDnsServer server(address, kDnsPort, {{"brassmoor.test", 0x7F000009}});
  if (!server.Bound()) GTEST_SKIP() << "cannot bind 127.0.0.153 port 53 (needs root)";
  const HostNameLookup lookup = MakeDnsHostLookup(address);
  EXPECT_EQ(ResolveHost("brassmoor.test", lookup), "127.0.0.9");
  // A name the server does not know comes back as the error text, which starts with 'E', and not
  // as an address.
  EXPECT_EQ(ResolveHost("other.test", lookup), "ECant Resolve...Check your Internet connection");
  // A dotted numeric address is returned as written without any query. The count of 2 below
  // therefore covers only the two names.
  EXPECT_EQ(ResolveHost("010.001.000.001", lookup), "010.001.000.001");
  EXPECT_EQ(server.QueriesSeen(), 2);
}

TEST(DnsServerTest, FirstIPv4NameServerOfTheResolverConfiguration) {
  // Commented lines, an IPv6 server and a bare "nameserver" are all skipped. A tab separator and
  // trailing blanks are accepted. The first usable IPv4 entry wins over the later 8.8.8.8.
  EXPECT_EQ(FirstIPv4NameServer("# nameserver 9.9.9.9\nsearch lan\nnameserver ::1\n"
                                "nameserver\t10.1.2.3  \nnameserver 8.8.8.8\n"),
            QHostAddress(QStringLiteral("10.1.2.3")));
  EXPECT_EQ(FirstIPv4NameServer("domain x\n"), std::nullopt);
  EXPECT_EQ(FirstIPv4NameServer(QByteArray()), std::nullopt);
}

TEST(DnsServerTest, OverrideThenSystemThenLocalHost) {
  const QByteArray config("nameserver 10.1.2.3\n");
  EXPECT_EQ(ChooseDnsServer("192.0.2.1", config), QHostAddress(QStringLiteral("192.0.2.1")));
  // An override that is not an address falls through to the configuration, just as an empty
  // override does.
  EXPECT_EQ(ChooseDnsServer("not an address", config), QHostAddress(QStringLiteral("10.1.2.3")));
  EXPECT_EQ(ChooseDnsServer(QByteArray(), config), QHostAddress(QStringLiteral("10.1.2.3")));
  EXPECT_EQ(ChooseDnsServer(QByteArray(), std::nullopt), QHostAddress(QStringLiteral("127.0.0.1")));
  // A configuration whose only server is IPv6 counts as having none, so the lookup falls back to
  // the local host.
  EXPECT_EQ(ChooseDnsServer(QByteArray(), QByteArray("nameserver fe80::1\n")),
            QHostAddress(QStringLiteral("127.0.0.1")));
}

}  // namespace
