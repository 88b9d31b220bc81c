// Find LAN Servers against a real headless dedicated game on this machine,
// broadcasting to the loopback broadcast address only.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include "FrontendTestSupport.h"
#include "frontend/LanTargets.h"
#include "frontend/LauncherWindow.h"

namespace {

using frontend_test::FormFixture;
using frontend_test::GridText;
using frontend_test::ServerRowCount;
using frontend_test::WaitForRefreshEnd;

// A UDP port nothing on this machine holds right now.
quint16 FreeUdpPort() {
  QUdpSocket probe;
  if (!probe.bind(QHostAddress(QHostAddress::AnyIPv4), 0)) return 0;
  return probe.localPort();
}

TEST(FrontendLanGameTest, FindLanServersFindsARealDedicatedGame) {
  ASSERT_EQ(qEnvironmentVariable(kLanBroadcastVariable), QStringLiteral("127.255.255.255"));
  const quint16 port = FreeUdpPort();
  ASSERT_NE(port, 0);
  QTemporaryDir work;
  QProcess game;
  game.setWorkingDirectory(work.path());
  game.setProcessChannelMode(QProcess::ForwardedChannels);
  game.start(QString::fromLocal8Bit(BRASSMOOR_GAME_PATH),
             {"-headless", "-dedicated", "-map", "Save2", "-localport", QString::number(port)});
  ASSERT_TRUE(game.waitForStarted(10000));
  // The search looks on the game's port instead of 1910, so no other test's
  // game can answer it.
  qputenv(kLanPortVariable, QByteArray::number(port));

  FormFixture f;
  bool found = false;
  // The game needs a moment to load its map before it answers.
  for (int attempt = 0; attempt < 30 && !found && game.state() == QProcess::Running; ++attempt) {
    f.form->FindLanServersClick();
    ASSERT_TRUE(WaitForRefreshEnd(*f.form));
    for (int row = 0; row < ServerRowCount(*f.form); ++row) {
      found = found || GridText(*f.form, row, 5) == QStringLiteral("LAN");
    }
  }
  qputenv(kLanPortVariable, QByteArray::number(frontend_test::kTestLanPort));
  game.terminate();
  const bool ended = game.waitForFinished(10000);
  if (!ended) game.kill();
  ASSERT_TRUE(found) << "the game did not answer the broadcast";
  ASSERT_EQ(ServerRowCount(*f.form), 2);  // the empty row, then the game
  EXPECT_EQ(GridText(*f.form, 1, 0), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(GridText(*f.form, 1, 1), QString::number(port));
  EXPECT_TRUE(GridText(*f.form, 1, 2).endsWith(QStringLiteral("/1024")))
      << GridText(*f.form, 1, 2).toStdString();
  EXPECT_EQ(GridText(*f.form, 1, 3), QStringLiteral("Save2"));
  EXPECT_TRUE(ended);
  EXPECT_EQ(game.exitCode(), 0);
  // Found, not listed.
  EXPECT_EQ(f.form->ServerEntries(), (QList<TServerEntry>{{"", ""}}));
}

}  // namespace
