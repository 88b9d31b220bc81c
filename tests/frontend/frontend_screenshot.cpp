// Shows the launcher on a real X display, refreshes against local fake hosts
// (one found by the LAN search on the loopback broadcast address), and saves a
// picture of the window as the X server shows it.
// Usage: frontend_screenshot <picture.png>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>
#include <memory>

#include "frontend/LanTargets.h"
#include "frontend/LauncherWindow.h"
#include "frontend/SettingsFolder.h"

namespace {

// Answers every status query with a fixed SERVER_INFO, or stays silent.
class StatusHost {
 public:
  StatusHost(quint16 players, quint16 maxPlayers, const QByteArray& map, bool silent = false,
             const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    socket_.bind(address, 0);
    answer_ = QByteArray(1, static_cast<char>(254));
    for (const quint16 v : {players, maxPlayers}) {
      answer_.append(static_cast<char>(v & 0xFF));
      answer_.append(static_cast<char>(v >> 8));
    }
    answer_.append(map);
    QObject::connect(&socket_, &QUdpSocket::readyRead, [this, silent] {
      while (socket_.hasPendingDatagrams()) {
        char byte = 0;
        QHostAddress from;
        quint16 port = 0;
        if (socket_.readDatagram(&byte, 1, &from, &port) < 0) break;
        if (!silent) socket_.writeDatagram(answer_, from, port);
      }
    });
  }
  quint16 Port() const { return socket_.localPort(); }

 private:
  QUdpSocket socket_;
  QByteArray answer_;
};

// Never sends anything anywhere: each name it knows is a loopback address.
class NullServices final : public TFrontendServices {
 public:
  std::optional<QString> InputBox(QWidget*, const QString&, const QString&, const QString&,
                                  bool) override {
    return std::nullopt;
  }
  void ShowMessage(QWidget*, const QString& text) override { Fail(text); }
  void ShowError(QWidget*, const QString& text) override { Fail(text); }
  void StartProgram(const TGameStart&, TGameFailure) override {}

 private:
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(text));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  // Nothing but loopback: the LAN search goes to the loopback broadcast address.
  qputenv(kLanBroadcastVariable, "127.255.255.255");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: frontend_screenshot <picture.png>\n");
    return 2;
  }
  QTemporaryDir dir;
  StatusHost town(3, 16, "Save2");
  StatusHost harbour(12, 32, "Harbour");
  StatusHost silent(0, 0, "", true);
  StatusHost lan(1, 8, "Cellar", false, QHostAddress(QHostAddress::AnyIPv4));
  qputenv(kLanPortVariable, QByteArray::number(lan.Port()));
  QDir().mkpath(dir.filePath(QStringLiteral("config")));
  QFile servers(dir.filePath(QStringLiteral("config/") + QString::fromLatin1(kServersFileName)));
  if (!servers.open(QIODevice::WriteOnly)) return 1;
  servers.write(
      QStringLiteral("127.0.0.1\t%1\r\nlocalhost\t%2\r\n127.0.0.1\t%3\r\nnowhere.invalid\t1910\r\n")
          .arg(town.Port())
          .arg(harbour.Port())
          .arg(silent.Port())
          .toLatin1());
  servers.close();

  TFrontendEnvironment environment;
  environment.ProgramDir = dir.path();
  environment.SettingsDir = dir.filePath(QStringLiteral("config"));
  environment.QueryLocalPort = 0;
  environment.RefreshOnOpen = false;
  environment.Services = std::make_shared<NullServices>();
  // Names from /etc/hosts, and a name that must fail without asking anyone.
  environment.LookupHost = [](const QString& name, QObject* context,
                              std::function<void(std::optional<quint32>)> done) {
    const std::optional<quint32> address =
        name == QStringLiteral("localhost") ? std::optional<quint32>(0x7F000001) : std::nullopt;
    QTimer::singleShot(0, context, [done = std::move(done), address] { done(address); });
  };
  TForm1 form(std::move(environment));
  form.move(0, 0);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  // Without a window manager the window may never become active, and F5 is a
  // window shortcut: start the refresh the way the menu does.
  form.QueryAll1Click();
  if (!QTest::qWaitFor([&] { return !form.QueryRunning(); }, 15000)) return 1;
  grid->clearSelection();
  QTest::qWait(300);  // let the last paint reach the X server

  const QRect frame = form.frameGeometry();
  const QPixmap shot =
      form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) return 1;

  // A blank grab would mean the window never reached the screen.
  const QImage image = shot.toImage();
  bool varied = false;
  for (int y = 0; y < image.height() && !varied; y += 4) {
    for (int x = 0; x < image.width() && !varied; x += 4) {
      varied = image.pixel(x, y) != image.pixel(0, 0);
    }
  }
  const auto text = [&](int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
  };
  for (int row = 0; row < grid->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < grid->columnCount(); ++column) cells.append(text(row, column));
    std::printf("row %d: [%s]\n", row, qPrintable(cells.join(QStringLiteral("] ["))));
  }
  std::fflush(stdout);
  const bool filled = grid->rowCount() == 5 && text(0, 2) == QStringLiteral("3/16") &&
                      text(1, 3) == QStringLiteral("Harbour") &&
                      text(2, 4) == QStringLiteral("N/A") &&
                      text(3, 4) == QStringLiteral("bad address") &&
                      text(4, 3) == QStringLiteral("Cellar") && text(4, 5) == QStringLiteral("LAN");
  return varied && filled ? 0 : 1;
}
