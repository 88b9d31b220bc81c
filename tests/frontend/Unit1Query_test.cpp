// The status query chain against fake hosts on loopback: answers, time-outs,
// strangers, junk, and the errors that end a run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

#include "FrontendTestSupport.h"
#include "frontend/DnsQuery.h"
#include "frontend/Unit1.h"

namespace {

using frontend_test::FakeDnsServer;
using frontend_test::FakeGameServer;
using frontend_test::FormFixture;
using frontend_test::GridText;
using frontend_test::ServerInfoDatagram;

// Generous: the machine running the tests may be busy.
constexpr int kRunTimeoutMs = 20000;

// Builds one Servers.ini row in the reader's format: address, TAB, decimal port, CRLF, as Latin-1
// bytes.
QByteArray ServerLine(const QString& address, quint16 port) {
  return (address + QLatin1Char('\t') + QString::number(port) + QStringLiteral("\r\n")).toLatin1();
}

QByteArray ServerLine(quint16 port) {
  return ServerLine(QStringLiteral("127.0.0.1"), port);
}

// Waits until the form has gone past its last row.
bool WaitForRunEnd(TForm1& form) {
  // qWaitFor returns false on time-out, so callers wrap this in ASSERT and a stuck chain fails the
  // test instead of hanging it.
  return QTest::qWaitFor([&] { return !form.QueryRunning(); }, kRunTimeoutMs);
}

TEST(FrontendQueryTest, ChainFillsAnsweringRowsAndTimesOutTheRest) {
  FakeGameServer answering({{ServerInfoDatagram(3, 16, "Save2")}});
  FakeGameServer noMapBytes({{ServerInfoDatagram(0, 1024, "")}, 150});
  FakeGameServer silent({});
  // The 1500 ms delay is past the one-second wait, so row 4 times out and its answer lands while
  // row 5 is being waited on.
  FakeGameServer late({{ServerInfoDatagram(9, 9, "Late")}, 1500});
  // Only otherPort has the third flag set. Its answer must not count, so row 5 ends with N/A like
  // the silent host.
  FakeGameServer otherPort({{ServerInfoDatagram(7, 7, "Stranger")}, 0, true});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(answering.Port()) + ServerLine(noMapBytes.Port()) +
                                 ServerLine(silent.Port()) + ServerLine(late.Port()) +
                                 ServerLine(otherPort.Port()));
  f.Create();
  TForm1& form = *f.form;
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  // Earlier results stay when a row times out; only the ping column changes.
  grid->setItem(2, 2, new QTableWidgetItem(QStringLiteral("1/2")));
  grid->setItem(2, 3, new QTableWidgetItem(QStringLiteral("Old")));

  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(form));
  // The late answer comes while the last row waits; let it arrive and be ignored.
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.AnswersSent() == 1; }, kRunTimeoutMs));
  QTest::qWait(300);

  // Column 2 holds players/max, column 3 the map name, and column 4 the ping.
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("3/16"));
  EXPECT_EQ(GridText(form, 1, 3), QStringLiteral("Save2"));
  // An answer with no map bytes leaves the map cell empty rather than failing the row.
  EXPECT_EQ(GridText(form, 2, 2), QStringLiteral("0/1024"));
  EXPECT_EQ(GridText(form, 2, 3), QString());
  EXPECT_EQ(GridText(form, 3, 2), QStringLiteral("1/2"));
  EXPECT_EQ(GridText(form, 3, 3), QStringLiteral("Old"));
  EXPECT_EQ(GridText(form, 3, 4), QStringLiteral("N/A"));
  for (int row : {4, 5}) {
    EXPECT_EQ(GridText(form, row, 2), QString()) << row;
    EXPECT_EQ(GridText(form, row, 3), QString()) << row;
    EXPECT_EQ(GridText(form, row, 4), QStringLiteral("N/A")) << row;
  }
  bool pingIsNumber = false;
  // The ping is a whole number of milliseconds. It stays under 1000 because an answer after the
  // one-second wait would not be taken.
  const int ping = GridText(form, 1, 4).toInt(&pingIsNumber);
  EXPECT_TRUE(pingIsNumber);
  EXPECT_LT(ping, 1000);
  // The second server waited 150 ms before it answered.
  const int delayedPing = GridText(form, 2, 4).toInt(&pingIsNumber);
  EXPECT_TRUE(pingIsNumber);
  // The ping is measured from the query, so it must cover the 150 ms delay, less a 10 ms margin.
  EXPECT_GE(delayedPing, 140);
  EXPECT_LT(delayedPing, 1000);
  // Every server got exactly one one-byte query.
  for (const FakeGameServer* server : {&answering, &noMapBytes, &silent, &late, &otherPort}) {
    // Each server sees exactly one query, so nothing is resent, not even to hosts that time out.
    EXPECT_EQ(server->QueriesSeen(), 1);
    EXPECT_EQ(server->LastQuery(), QByteArray(1, static_cast<char>(255)));
  }
  // Time-outs and answers from the wrong port raise no dialog.
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendQueryTest, SilentServerShowsNotAvailableAfterAboutOneSecond) {
  FakeGameServer silent({});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(silent.Port()));
  f.Create();
  QElapsedTimer elapsed;
  elapsed.start();
  f.form->QueryAll1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return GridText(*f.form, 1, 4) == "N/A"; }, kRunTimeoutMs));
  // The row waits about one second, so N/A cannot show before 990 ms. The upper bound only allows
  // for a busy machine.
  EXPECT_GE(elapsed.elapsed(), 990);
  EXPECT_LT(elapsed.elapsed(), 6000);
  // Once the only row times out there is no next row, so the run is over.
  EXPECT_FALSE(f.form->QueryRunning());
  EXPECT_EQ(silent.QueriesSeen(), 1);
}

TEST(FrontendQueryTest, StartingANewRunRestartsAtRowOneWithAFullSecond) {
  FakeGameServer silent({});
  FakeGameServer answering({{ServerInfoDatagram(1, 2, "M")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(silent.Port()) + ServerLine(answering.Port()));
  f.Create();
  f.form->QueryAll1Click();
  // The second click comes about 500 ms into the silent row's one-second wait.
  QTest::qWait(500);
  QElapsedTimer elapsed;
  elapsed.start();
  f.form->QueryAll1Click();
  // The restart takes effect before QueryAll1Click returns.
  EXPECT_EQ(f.form->QueryRowIndex(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return GridText(*f.form, 1, 4) == "N/A"; }, kRunTimeoutMs));
  // The row waits a full second from its new query, not from the old one.
  EXPECT_GE(elapsed.elapsed(), 990);
  ASSERT_TRUE(WaitForRunEnd(*f.form));
  // The silent host is queried once per run. The answering host is queried only once because the
  // first run was replaced before it reached row 2.
  EXPECT_EQ(silent.QueriesSeen(), 2);
  EXPECT_EQ(answering.QueriesSeen(), 1);
  EXPECT_EQ(GridText(*f.form, 2, 2), QStringLiteral("1/2"));
}

TEST(FrontendQueryTest, F5InTheGridAndTheMenuStartARunAtRowOne) {
  FakeGameServer server({{ServerInfoDatagram(1, 2, "M")}});
  FormFixture f(false);
  // The same server is listed twice, so each full run sends two queries.
  f.WriteFile("Servers.ini", ServerLine(server.Port()) + ServerLine(server.Port()));
  f.Create();
  TForm1& form = *f.form;
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  // The key click needs a shown, exposed window to reach the grid.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::keyClick(grid, Qt::Key_F5);
  ASSERT_TRUE(WaitForRunEnd(form));
  EXPECT_EQ(server.QueriesSeen(), 2);
  EXPECT_EQ(GridText(form, 2, 2), QStringLiteral("1/2"));

  // Another key in the grid does nothing.
  QTest::keyClick(grid, Qt::Key_F6);
  QTest::qWait(200);
  EXPECT_EQ(server.QueriesSeen(), 2);

  // The menu entry is found by its text and triggered like a user click. It starts a second run of
  // two queries, making four.
  for (QAction* menu : form.menuBar()->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == QStringLiteral("Query All")) item->trigger();
    }
  }
  ASSERT_TRUE(WaitForRunEnd(form));
  EXPECT_EQ(server.QueriesSeen(), 4);
}

TEST(FrontendQueryTest, EmptyRowSendsNothingAndTimesOut) {
  FakeGameServer server({{ServerInfoDatagram(1, 2, "M")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  TForm1& form = *f.form;
  // The fake services answer both of Add1Click's prompts with empty text, which adds a row with an
  // empty address and an empty port.
  f.services->answers = {QString(), QString()};
  form.Add1Click();  // a second row with an empty address
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(form));
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("1/2"));
  EXPECT_EQ(GridText(form, 2, 4), QStringLiteral("N/A"));
  // Only row 1 sends a query; the empty row just waits out its second.
  EXPECT_EQ(server.QueriesSeen(), 1);
  // An empty port on an empty row is no error, unlike the "empty port" case below, where an
  // address is given.
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendQueryTest, LateAnswerIsNotTakenForTheEmptyRowAfterIt) {
  // The empty row sends nothing, so no answer may count for it, not even one
  // from the server queried just before.
  FakeGameServer late({{ServerInfoDatagram(9, 9, "Late")}, 1400});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(late.Port()));
  f.Create();
  TForm1& form = *f.form;
  f.services->answers = {QString(), QString()};
  form.Add1Click();
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(form));
  // Confirms the late answer really went out during the run, so the N/A in row 2 shows it was
  // refused.
  ASSERT_EQ(late.AnswersSent(), 1);
  for (int row : {1, 2}) {
    EXPECT_EQ(GridText(form, row, 2), QString()) << row;
    EXPECT_EQ(GridText(form, row, 4), QStringLiteral("N/A")) << row;
  }
}

// One bad first row: a label for failure messages, the row's address and port, and the single
// error text expected.
struct RunEndCase {
  const char* what;
  QString address;
  QString port;
  const char* error;
};

TEST(FrontendQueryTest, BadPortOrUnresolvableAddressEndsTheRunWithAnError) {
  // The port is parsed as typed, so the trailing blank fails. 70000 is above the 16-bit range, and
  // "nowhere.test" does not resolve.
  const RunEndCase cases[] = {
      {"port is not a number", "127.0.0.1", "19x10", "'19x10' is not a valid integer value"},
      {"port with a blank", "127.0.0.1", "1910 ", "'1910 ' is not a valid integer value"},
      {"empty port", "127.0.0.1", "", "'' is not a valid integer value"},
      {"port out of range", "127.0.0.1", "70000", "'70000' is not a valid port"},
      {"unknown name", "nowhere.test", "1910", "Null Remote Address"},
  };
  for (const RunEndCase& c : cases) {
    FakeGameServer next({{ServerInfoDatagram(1, 2, "M")}});
    FormFixture f(false);
    f.WriteFile("Servers.ini",
                (c.address + "\t" + c.port + "\r\n").toLatin1() + ServerLine(next.Port()));
    f.Create();
    f.form->QueryAll1Click();
    // The check runs right after the click, so in this fixture the one error is already reported
    // when QueryAll1Click returns.
    EXPECT_EQ(f.services->errors, std::vector<QString>{QString::fromLatin1(c.error)}) << c.what;
    EXPECT_FALSE(f.form->QueryRunning()) << c.what;
    // 1300 ms is longer than a row's wait. No query to row 2 and no N/A anywhere show the chain
    // stopped instead of moving on.
    QTest::qWait(1300);
    EXPECT_EQ(next.QueriesSeen(), 0) << c.what;
    EXPECT_EQ(GridText(*f.form, 1, 4), QString()) << c.what;
    EXPECT_EQ(GridText(*f.form, 2, 4), QString()) << c.what;
  }
}

TEST(FrontendQueryTest, JunkDatagramsAreIgnoredAndOversizedAnswersAreCut) {
  // The right host first sends answers that must not count, then a valid one
  // far longer than the receive buffer.
  QByteArray bigName(3000, 'n');
  for (int i = 0; i < bigName.size(); ++i) bigName[i] = static_cast<char>('a' + i % 26);
  FakeGameServer server(
      {{QByteArray(), QByteArray(1, char(254)), QByteArray("\xFE\x01", 2),
        QByteArray("\xFE\x01\x00\x02", 4), QByteArray("\x01\x02\x03\x04\x05\x06", 6),
        ServerInfoDatagram(5, 6, bigName), ServerInfoDatagram(8, 8, "Second")},
       300});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  TForm1& form = *f.form;

  // Strangers throw datagrams of every size at the query port meanwhile.
  QUdpSocket stranger;
  // Port 0 lets the system pick any free port.
  ASSERT_TRUE(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
  form.QueryAll1Click();
  const QHostAddress frontend(QHostAddress::LocalHost);
  // The sizes cluster around the 1024-byte receive buffer and go up to 65000, close to the largest
  // UDP datagram.
  for (const int size : {0, 1, 2, 4, 5, 6, 100, 1023, 1024, 1025, 4096, 65000}) {
    QByteArray junk(size, '\0');
    for (int i = 0; i < size; ++i) junk[i] = static_cast<char>(i * 13 + size);
    if (size > 0)
      junk[0] = static_cast<char>(254);  // even a well-formed SERVER_INFO from a stranger
    // QueryLocalPort is the port the form's socket is bound to, which is where its answers arrive.
    stranger.writeDatagram(junk, frontend, form.QueryLocalPort());
  }
  // Same port, another address: compared as addresses, these are strangers too.
  QUdpSocket samePort;
  ASSERT_TRUE(samePort.bind(QHostAddress(QStringLiteral("127.0.0.2")), server.Port()));
  samePort.writeDatagram(ServerInfoDatagram(66, 66, "Wrong"), frontend, form.QueryLocalPort());
  ASSERT_TRUE(WaitForRunEnd(form));
  // Gives datagrams still queued time to be read and dropped before the checks.
  QTest::qWait(200);
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("5/6"));
  // The buffer is 1024 bytes. After the 5 header bytes (the 254 type byte and two 16-bit counts),
  // 1019 map bytes remain, and the rest is cut off.
  EXPECT_EQ(GridText(form, 1, 3), QString::fromLatin1(bigName.left(1024 - 5)));
  EXPECT_NE(GridText(form, 1, 4), QStringLiteral("N/A"));
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendQueryTest, QueriesGoOutFromPort2001) {
  {
    QUdpSocket probe;
    // The probe lives in its own scope, so port 2001 is free again before the form binds it. If
    // the port is busy, the test is skipped instead of failing.
    if (!probe.bind(QHostAddress(QHostAddress::AnyIPv4), kQueryLocalPort)) {
      GTEST_SKIP() << "port 2001 is in use on this machine";
    }
  }
  FakeGameServer server({{ServerInfoDatagram(1, 1, "M")}});
  FormFixture f(false);
  f.queryPort = kQueryLocalPort;
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  EXPECT_EQ(f.form->QueryLocalPort(), kQueryLocalPort);
  f.form->QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(*f.form));
  EXPECT_EQ(GridText(*f.form, 1, 2), QStringLiteral("1/1"));
}

TEST(FrontendQueryTest, BusyQueryPortFallsBackToAFreeOne) {
  QUdpSocket squatter;
  // The squatter holds a port, and the form is then told to use that same port.
  ASSERT_TRUE(squatter.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
  FakeGameServer server({{ServerInfoDatagram(4, 4, "M")}});
  FormFixture f(false);
  f.queryPort = squatter.localPort();
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  EXPECT_NE(f.form->QueryLocalPort(), squatter.localPort());
  // A non-zero port shows the form bound some other free port and did not give up.
  EXPECT_NE(f.form->QueryLocalPort(), 0);
  f.form->QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(*f.form));
  EXPECT_EQ(GridText(*f.form, 1, 2), QStringLiteral("4/4"));
}

TEST(FrontendQueryTest, NamesInTheListAreResolvedThroughTheDnsServer) {
  const QHostAddress dnsAddress(QStringLiteral("127.0.0.154"));
  FakeDnsServer dns(dnsAddress, kDnsPort, {{"host.brassmoor.test", 0x7F000001}});
  // Binding port 53 needs extra privileges on most systems, so the test skips without them.
  if (!dns.Bound()) GTEST_SKIP() << "cannot bind 127.0.0.154 port 53 (needs root)";
  FakeGameServer server({{ServerInfoDatagram(2, 32, "Dns")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(QStringLiteral("host.brassmoor.test"), server.Port()));
  f.Create();
  // A second form reads the fixture's folder and services but resolves names through the fake DNS
  // server.
  TFrontendEnvironment environment;
  environment.FrontendDir = f.dir.path();
  environment.QueryLocalPort = 0;
  environment.Services = f.services;
  environment.LookupName = MakeDnsHostLookup(dnsAddress);
  TForm1 form(std::move(environment));
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRunEnd(form));
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("2/32"));
  EXPECT_EQ(GridText(form, 1, 3), QStringLiteral("Dns"));
  // A single DNS query for the single named row shows the lookup went through the fake server.
  EXPECT_EQ(dns.QueriesSeen(), 1);
  // A join resolves the same way.
  EXPECT_TRUE(
      form.BuildArguments(TLaunchMode::Join)
          .endsWith(QStringLiteral(" -connect 127.0.0.1 ") + QString::number(server.Port())));
}

}  // namespace
