// Shows the launcher on a real X display, runs one status query against local
// fake hosts, and saves a picture of the window as the X server shows it.
// Usage: frontend_screenshot <picture.png>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <cstdio>
#include <memory>

#include "frontend/Unit1.h"

namespace {

// Answers every status query with a fixed SERVER_INFO, or stays silent.
class StatusHost {
 public:
  StatusHost(quint16 players, quint16 maxPlayers, const QByteArray& map, bool silent = false) {
    socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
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
  QString InputBox(QWidget*, const QString&, const QString&, const QString& proposal,
                   bool) override {
    return proposal;
  }
  void ShowMessage(QWidget*, const QString& text) override { Fail(text); }
  void ShowError(QWidget*, const QString& text) override { Fail(text); }
  void StartProgram(const QString&, const QStringList&, const QString&) override {}

 private:
  static void Fail(const QString& text) {
    std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(text));
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: frontend_screenshot <picture.png>\n");
    return 2;
  }
  QTemporaryDir dir;
  StatusHost town(3, 16, "Save2");
  StatusHost harbour(12, 32, "Harbour");
  StatusHost silent(0, 0, "", true);
  QFile servers(dir.filePath(QString::fromLatin1(kServersFileName)));
  if (!servers.open(QIODevice::WriteOnly)) return 1;
  servers.write(QStringLiteral("127.0.0.1\t%1\r\nharbour.brassmoor.test\t%2\r\n127.0.0.1\t%3\r\n")
                    .arg(town.Port())
                    .arg(harbour.Port())
                    .arg(silent.Port())
                    .toLatin1());
  servers.close();

  TFrontendEnvironment environment;
  environment.FrontendDir = dir.path();
  environment.QueryLocalPort = 0;
  environment.Services = std::make_shared<NullServices>();
  environment.LookupName = [](const std::string& name) -> std::optional<std::string> {
    if (name == "harbour.brassmoor.test") return "127.0.0.1";
    return std::nullopt;
  };
  TForm1 form(std::move(environment));
  form.move(0, 0);
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) return 1;

  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F5);
  if (!QTest::qWaitFor([&] { return !form.QueryRunning(); }, 15000)) return 1;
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
  std::printf("rows: [%s %s %s] [%s %s %s] [%s]\n", qPrintable(text(0, 2)), qPrintable(text(0, 3)),
              qPrintable(text(0, 4)), qPrintable(text(1, 2)), qPrintable(text(1, 3)),
              qPrintable(text(1, 4)), qPrintable(text(2, 4)));
  std::fflush(stdout);
  const bool filled = text(0, 2) == QStringLiteral("3/16") &&
                      text(1, 3) == QStringLiteral("Harbour") &&
                      text(2, 4) == QStringLiteral("N/A");
  return varied && filled ? 0 : 1;
}
