// The refresh against fake hosts on loopback: every row asked at once,
// answers matched by address and port, per-row results, strangers and junk,
// name lookups, and the LAN search (to the loopback broadcast address only).
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <cstdio>

#include "FrontendTestSupport.h"
#include "frontend/LanTargets.h"
#include "frontend/LauncherWindow.h"

namespace {

using frontend_test::FakeGameServer;
using frontend_test::FormFixture;
using frontend_test::GridText;
using frontend_test::ServerInfoDatagram;
using frontend_test::ServerRowCount;
using frontend_test::WaitForRefreshEnd;

QByteArray ServerLine(const QString& address, quint16 port) {
  return (address + QLatin1Char('\t') + QString::number(port) + QStringLiteral("\r\n")).toLatin1();
}

QByteArray ServerLine(quint16 port) {
  return ServerLine(QStringLiteral("127.0.0.1"), port);
}

QAction* MenuItem(TForm1& form, const QString& text) {
  for (QAction* menu : form.menuBar()->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      if (item->text() == text) return item;
    }
  }
  ADD_FAILURE() << "no menu item " << text.toStdString();
  return nullptr;
}

TEST(FrontendRefreshTest, FillsAnsweringRowsAndTimesOutTheRest) {
  FakeGameServer answering({{ServerInfoDatagram(3, 16, "Save2")}});
  FakeGameServer noMapBytes({{ServerInfoDatagram(0, 1024, "")}, 150});
  FakeGameServer silent({});
  FakeGameServer late({{ServerInfoDatagram(9, 9, "Late")}, 1500});
  FakeGameServer otherPort({{ServerInfoDatagram(7, 7, "Stranger")}, 0, true});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(answering.Port()) + ServerLine(noMapBytes.Port()) +
                                 ServerLine(silent.Port()) + ServerLine(late.Port()) +
                                 ServerLine(otherPort.Port()));
  f.Create();
  TForm1& form = *f.form;
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  // Earlier results stay when a row times out; only the ping column changes.
  grid->item(2, 2)->setText(QStringLiteral("1/2"));
  grid->item(2, 3)->setText(QStringLiteral("Old"));

  form.QueryAll1Click();
  EXPECT_TRUE(form.QueryRunning());
  ASSERT_TRUE(WaitForRefreshEnd(form));
  // The late answer comes after its row gave up; let it arrive and be ignored.
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.AnswersSent() == 1; }, 20000));
  QTest::qWait(200);

  EXPECT_EQ(GridText(form, 0, 2), QStringLiteral("3/16"));
  EXPECT_EQ(GridText(form, 0, 3), QStringLiteral("Save2"));
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("0/1024"));
  EXPECT_EQ(GridText(form, 1, 3), QString());
  EXPECT_EQ(GridText(form, 2, 2), QStringLiteral("1/2"));
  EXPECT_EQ(GridText(form, 2, 3), QStringLiteral("Old"));
  EXPECT_EQ(GridText(form, 2, 4), QStringLiteral("N/A"));
  for (int row : {3, 4}) {
    EXPECT_EQ(GridText(form, row, 2), QString()) << row;
    EXPECT_EQ(GridText(form, row, 3), QString()) << row;
    EXPECT_EQ(GridText(form, row, 4), QStringLiteral("N/A")) << row;
  }
  bool pingIsNumber = false;
  const int ping = GridText(form, 0, 4).toInt(&pingIsNumber);
  EXPECT_TRUE(pingIsNumber);
  EXPECT_LT(ping, 1000);
  // The second server waited 150 ms before it answered: the ping counts from the send.
  const int delayedPing = GridText(form, 1, 4).toInt(&pingIsNumber);
  EXPECT_TRUE(pingIsNumber);
  EXPECT_GE(delayedPing, 140);
  EXPECT_LT(delayedPing, 1000);
  // Every server got exactly one one-byte query.
  for (const FakeGameServer* server : {&answering, &noMapBytes, &silent, &late, &otherPort}) {
    EXPECT_EQ(server->QueriesSeen(), 1);
    EXPECT_EQ(server->LastQuery(), QByteArray(1, static_cast<char>(255)));
  }
  EXPECT_TRUE(f.services->errors.empty());
  // Nothing from a refresh is written to the list.
  f.form->FlushSettings();
  EXPECT_FALSE(f.ReadFile("Servers.ini").contains("Save2"));
}

TEST(FrontendRefreshTest, FiftyRowsHalfSilentAreAllSettledTogether) {
  // 25 answering and 25 silent hosts, each on its own loopback address.
  std::vector<std::unique_ptr<FakeGameServer>> servers;
  QByteArray list;
  for (int i = 0; i < 50; ++i) {
    const bool answers = i % 2 == 0;
    const QHostAddress address(QStringLiteral("127.0.0.%1").arg(10 + i));
    FakeGameServer::Behaviour behaviour;
    if (answers) behaviour.answers = {ServerInfoDatagram(i, 64, "Map" + QByteArray::number(i))};
    servers.push_back(std::make_unique<FakeGameServer>(behaviour, address));
    list += ServerLine(address.toString(), servers.back()->Port());
  }
  FormFixture f(false);
  f.WriteFile("Servers.ini", list);
  f.Create();
  QElapsedTimer elapsed;
  elapsed.start();
  f.form->QueryAll1Click();
  ASSERT_TRUE(WaitForRefreshEnd(*f.form));
  const qint64 took = elapsed.elapsed();
  std::printf("50 rows, 25 silent: refresh took %lld ms\n", static_cast<long long>(took));
  for (int i = 0; i < 50; ++i) {
    if (i % 2 == 0) {
      EXPECT_EQ(GridText(*f.form, i, 2), QStringLiteral("%1/64").arg(i)) << i;
      EXPECT_EQ(GridText(*f.form, i, 3), QStringLiteral("Map%1").arg(i)) << i;
    } else {
      EXPECT_EQ(GridText(*f.form, i, 4), QStringLiteral("N/A")) << i;
    }
    EXPECT_EQ(servers[i]->QueriesSeen(), 1) << i;
  }
  // One shared second, not one second per silent row (that would be 25 s).
  EXPECT_LT(took, 10000);
}

TEST(FrontendRefreshTest, BadRowsGetTheirOwnResultAndDoNotStopTheOthers) {
  FakeGameServer before({{ServerInfoDatagram(1, 2, "Before")}});
  FakeGameServer after({{ServerInfoDatagram(3, 4, "After")}});
  struct Row {
    QByteArray line;
    const char* result;  // the ping cell afterwards
  };
  const Row rows[] = {
      {"127.0.0.1\t19x10\r\n", "bad port"},
      {"127.0.0.1\t1910 -connect 127.0.0.1 23506\r\n", "bad port"},
      {"127.0.0.1\t70000\r\n", "bad port"},
      {"127.0.0.1\t\r\n", "bad port"},
      {"nowhere.test\t1910\r\n", "bad address"},
      {"256.1.1.1\t1910\r\n", "bad address"},
      {"\t1910\r\n", "N/A"},  // no address: nothing is sent
  };
  QByteArray list = ServerLine(before.Port());
  for (const Row& row : rows) list += row.line;
  list += ServerLine(after.Port());
  FormFixture f(false);
  f.WriteFile("Servers.ini", list);
  f.Create();
  f.form->QueryAll1Click();
  ASSERT_TRUE(WaitForRefreshEnd(*f.form));
  EXPECT_EQ(GridText(*f.form, 0, 3), QStringLiteral("Before"));
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(GridText(*f.form, i + 1, 4), QLatin1String(rows[i].result)) << rows[i].line.data();
  }
  EXPECT_EQ(GridText(*f.form, 8, 3), QStringLiteral("After"));
  EXPECT_TRUE(f.services->errors.empty());
  // The names that are not dotted quads were looked up; nothing else was.
  EXPECT_EQ(f.looked, (std::vector<QString>{"nowhere.test", "256.1.1.1"}));
}

TEST(FrontendRefreshTest, SilentServerShowsNotAvailableAfterAboutOneSecond) {
  FakeGameServer silent({});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(silent.Port()));
  f.Create();
  QElapsedTimer elapsed;
  elapsed.start();
  f.form->QueryAll1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return GridText(*f.form, 0, 4) == "N/A"; }, 20000));
  // A silent server gets its full second.
  EXPECT_GE(elapsed.elapsed(), 990);
  EXPECT_FALSE(f.form->QueryRunning());
  EXPECT_EQ(silent.QueriesSeen(), 1);
}

TEST(FrontendRefreshTest, RunningRefreshIsShownAndANewOneStartsAfresh) {
  FakeGameServer silent({});
  FakeGameServer answering({{ServerInfoDatagram(1, 2, "M")}, 600});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(silent.Port()) + ServerLine(answering.Port()));
  f.Create();
  TForm1& form = *f.form;
  auto* busy = form.findChild<QProgressBar*>(QStringLiteral("RefreshBusy"));
  auto* status = form.findChild<QLabel*>(QStringLiteral("RefreshStatus"));
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(status, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.QueryAll1Click();
  EXPECT_TRUE(busy->isVisible());
  EXPECT_EQ(status->text(), QStringLiteral("Refreshing..."));
  QTest::qWait(300);
  // The first refresh's answer (due at 600 ms) still fills the row: it comes
  // from the host the row asks again.
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_FALSE(busy->isVisible());
  EXPECT_EQ(status->text(), QStringLiteral("1 of 2 servers answered."));
  EXPECT_EQ(GridText(form, 0, 4), QStringLiteral("N/A"));
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("1/2"));
  EXPECT_EQ(silent.QueriesSeen(), 2);
  EXPECT_EQ(answering.QueriesSeen(), 2);
}

TEST(FrontendRefreshTest, F5AnywhereInTheWindowAndTheMenuRefresh) {
  FakeGameServer server({{ServerInfoDatagram(1, 2, "M")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  TForm1& form = *f.form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  int expected = 0;
  for (const char* focus : {"StringGrid1", "Edit1", "MaskEdit1", "Edit6"}) {
    QWidget* widget = form.findChild<QWidget*>(QLatin1String(focus));
    ASSERT_NE(widget, nullptr);
    widget->setFocus();
    QTest::keyClick(widget, Qt::Key_F5);
    ASSERT_TRUE(WaitForRefreshEnd(form));
    EXPECT_EQ(server.QueriesSeen(), ++expected) << focus;
  }
  // Another key does nothing.
  QTest::keyClick(form.findChild<QWidget*>(QStringLiteral("StringGrid1")), Qt::Key_F6);
  QTest::qWait(200);
  EXPECT_EQ(server.QueriesSeen(), expected);
  MenuItem(form, QStringLiteral("Query All"))->trigger();
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_EQ(server.QueriesSeen(), expected + 1);
  EXPECT_EQ(GridText(form, 0, 2), QStringLiteral("1/2"));
}

TEST(FrontendRefreshTest, OpeningTheWindowRefreshes) {
  FakeGameServer server({{ServerInfoDatagram(5, 8, "Open")}});
  FormFixture f(false);
  f.refreshOnOpen = true;
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  ASSERT_TRUE(QTest::qWaitFor([&] { return GridText(*f.form, 0, 3) == "Open"; }, 20000));
  EXPECT_EQ(server.QueriesSeen(), 1);
}

TEST(FrontendRefreshTest, EmptyRowSendsNothing) {
  FakeGameServer server({{ServerInfoDatagram(1, 2, "M")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(server.Port()));
  f.Create();
  TForm1& form = *f.form;
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  grid->setRowCount(2);  // a second row nobody typed into
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_EQ(GridText(form, 0, 2), QStringLiteral("1/2"));
  EXPECT_EQ(server.QueriesSeen(), 1);
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendRefreshTest, JunkAndStrangersAreIgnoredAndOversizedAnswersAreCut) {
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
  ASSERT_TRUE(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
  form.QueryAll1Click();
  const QHostAddress frontend(QHostAddress::LocalHost);
  for (const int size : {0, 1, 2, 4, 5, 6, 100, 1023, 1024, 1025, 4096, 65000}) {
    QByteArray junk(size, '\0');
    for (int i = 0; i < size; ++i) junk[i] = static_cast<char>(i * 13 + size);
    if (size > 0) junk[0] = static_cast<char>(254);  // even a well-formed SERVER_INFO
    stranger.writeDatagram(junk, frontend, form.QueryLocalPort());
  }
  // Same port, another address: compared as addresses, these are strangers too.
  QUdpSocket samePort;
  ASSERT_TRUE(samePort.bind(QHostAddress(QStringLiteral("127.0.0.2")), server.Port()));
  samePort.writeDatagram(ServerInfoDatagram(66, 66, "Wrong"), frontend, form.QueryLocalPort());
  ASSERT_TRUE(WaitForRefreshEnd(form));
  QTest::qWait(200);
  EXPECT_EQ(GridText(form, 0, 2), QStringLiteral("5/6"));
  EXPECT_EQ(GridText(form, 0, 3), QString::fromLatin1(bigName.left(1024 - 5)));
  EXPECT_NE(GridText(form, 0, 4), QStringLiteral("N/A"));
  // A stranger's well-formed answer during the LAN search cannot be told from
  // a LAN game's: it may add a row marked LAN, one per host, never more.
  EXPECT_EQ(ServerRowCount(form), 3);
  for (int row : {1, 2}) EXPECT_EQ(GridText(form, row, 5), QStringLiteral("LAN")) << row;
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendLanTest, AFloodOfAnswersAddsNoMoreThanTheCap) {
  FormFixture f;
  TForm1& form = *f.form;
  std::vector<std::unique_ptr<QUdpSocket>> flood;
  form.FindLanServersClick();
  for (int i = 0; i < kMaxLanRows + 20; ++i) {
    flood.push_back(std::make_unique<QUdpSocket>());
    ASSERT_TRUE(flood.back()->bind(QHostAddress(QHostAddress::LocalHost), 0));
    flood.back()->writeDatagram(ServerInfoDatagram(1, 1, "Flood"),
                                QHostAddress(QHostAddress::LocalHost), form.QueryLocalPort());
  }
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_EQ(ServerRowCount(form), 1 + kMaxLanRows);
}

TEST(FrontendRefreshTest, QueriesGoOutFromPort2001OrAFreePortWhenItIsTaken) {
  FakeGameServer server({{ServerInfoDatagram(1, 1, "M")}});
  QUdpSocket squatter;
  ASSERT_TRUE(squatter.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
  for (const quint16 wanted : {kQueryLocalPort, squatter.localPort()}) {
    FormFixture f(false);
    f.queryPort = wanted;
    f.WriteFile("Servers.ini", ServerLine(server.Port()));
    f.Create();
    if (wanted == kQueryLocalPort) {
      QUdpSocket probe;
      if (f.form->QueryLocalPort() != kQueryLocalPort &&
          !probe.bind(QHostAddress(QHostAddress::AnyIPv4), kQueryLocalPort)) {
        continue;  // something else on this machine holds 2001
      }
      EXPECT_EQ(f.form->QueryLocalPort(), kQueryLocalPort);
    } else {
      EXPECT_NE(f.form->QueryLocalPort(), wanted);
      EXPECT_NE(f.form->QueryLocalPort(), 0);
    }
    f.form->QueryAll1Click();
    ASSERT_TRUE(WaitForRefreshEnd(*f.form));
    EXPECT_EQ(GridText(*f.form, 0, 2), QStringLiteral("1/1")) << wanted;
  }
}

TEST(FrontendRefreshTest, NamesAreLookedUpByTheSystemResolver) {
  // "localhost" comes from /etc/hosts, which the system resolver reads.
  FakeGameServer server({{ServerInfoDatagram(2, 32, "Hosts")}});
  FormFixture f(false);
  f.WriteFile("Servers.ini", ServerLine(QStringLiteral("localhost"), server.Port()) +
                                 ServerLine(QStringLiteral("127.000.000.002"), 1));
  f.Create();
  TFrontendEnvironment environment;
  environment.ProgramDir = f.ProgramDir();
  environment.SettingsDir = f.SettingsDir();
  environment.QueryLocalPort = 0;
  environment.RefreshOnOpen = false;
  environment.Services = f.services;
  TForm1 form(std::move(environment));  // with the real lookup
  form.QueryAll1Click();
  EXPECT_TRUE(form.QueryRunning());  // the lookup does not hold up the window
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_EQ(GridText(form, 0, 2), QStringLiteral("2/32"));
  EXPECT_EQ(GridText(form, 0, 3), QStringLiteral("Hosts"));
  EXPECT_EQ(server.QueriesSeen(), 1);
}

// A host that answers status queries arriving on any address of this
// machine, so it hears the loopback broadcast.
struct BroadcastListener {
  BroadcastListener() {
    EXPECT_TRUE(socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
      while (socket.hasPendingDatagrams()) {
        QHostAddress from;
        quint16 port = 0;
        char byte = 0;
        if (socket.readDatagram(&byte, 1, &from, &port) < 0) break;
        ++queries;
        socket.writeDatagram(ServerInfoDatagram(4, 12, "Lan"), from, port);
      }
    });
    qputenv(kLanPortVariable, QByteArray::number(socket.localPort()));
  }
  ~BroadcastListener() {
    qputenv(kLanPortVariable, QByteArray::number(frontend_test::kTestLanPort));
  }
  QUdpSocket socket;
  int queries = 0;
};

TEST(FrontendLanTest, FindLanServersAddsRowsMarkedLanThatAreNotSavedUntilAdded) {
  ASSERT_EQ(qEnvironmentVariable(kLanBroadcastVariable), QStringLiteral("127.255.255.255"));
  BroadcastListener host;
  FormFixture f(false);
  f.WriteFile("Servers.ini", "saved.test\t1910\r\n");
  f.Create();
  TForm1& form = *f.form;
  MenuItem(form, QStringLiteral("Find LAN Servers"))->trigger();
  ASSERT_TRUE(WaitForRefreshEnd(form));
  ASSERT_EQ(ServerRowCount(form), 2);
  EXPECT_EQ(GridText(form, 1, 0), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(GridText(form, 1, 1), QString::number(host.socket.localPort()));
  EXPECT_EQ(GridText(form, 1, 2), QStringLiteral("4/12"));
  EXPECT_EQ(GridText(form, 1, 3), QStringLiteral("Lan"));
  EXPECT_EQ(GridText(form, 1, 5), QStringLiteral("LAN"));
  // Find LAN Servers asks the listed rows nothing.
  EXPECT_TRUE(f.looked.empty());
  EXPECT_EQ(form.ServerEntries(), (QList<TServerEntry>{{"saved.test", "1910"}}));

  // A refresh asks the LAN row as a row and broadcasts again: still one row.
  form.QueryAll1Click();
  ASSERT_TRUE(WaitForRefreshEnd(form));
  EXPECT_EQ(ServerRowCount(form), 2);
  EXPECT_EQ(host.queries, 3);
  form.FlushSettings();
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray("saved.test\t1910\r\n"));

  // Added by the player, it is a server of the list like any other.
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  grid->selectRow(1);
  MenuItem(form, QStringLiteral("Add LAN Servers to List"))->trigger();
  EXPECT_EQ(GridText(form, 1, 5), QString());
  form.FlushSettings();
  EXPECT_EQ(f.ReadFile("Servers.ini"), "saved.test\t1910\r\n127.0.0.1\t" +
                                           QByteArray::number(host.socket.localPort()) + "\r\n");
}

TEST(FrontendLanTest, BroadcastListComesFromTheVariable) {
  EXPECT_EQ(ParseBroadcastList(QStringLiteral("127.255.255.255, 10.0.0.255,,junk,::1,10.0.0.255")),
            (QList<QHostAddress>{QHostAddress(QStringLiteral("127.255.255.255")),
                                 QHostAddress(QStringLiteral("10.0.0.255"))}));
  EXPECT_EQ(LanBroadcastAddresses(),
            QList<QHostAddress>{QHostAddress(QStringLiteral("127.255.255.255"))});
  EXPECT_EQ(LanPort(), frontend_test::kTestLanPort);
}

}  // namespace
