// The launcher tests' Qt application, scripted dialogs and fake hosts.
#include "FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "frontend/LanTargets.h"

namespace frontend_test {
namespace {

// One QApplication for the whole test program, made before the first test.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  // Runs once before the first test, so every window the tests make is created under these
  // variables.
  void SetUp() override {
    // A platform already chosen by the caller is kept; otherwise windows are drawn offscreen and
    // need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests send nothing beyond this machine's loopback addresses: the LAN
    // search goes to the loopback broadcast address only, on a port of its own
    // that no other test's game uses.
    qputenv(kLanBroadcastVariable, "127.255.255.255");
    qputenv(kLanPortVariable, QByteArray::number(kTestLanPort));
    // Nothing a test does may touch the settings of the user running it.
    qputenv("XDG_CONFIG_HOME", QByteArray(home_.path().toLocal8Bit() + "/config"));
    // QApplication keeps references to argc and argv, so they are members that outlive app_ and
    // not locals.
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  // Destroys the application before gtest ends the program, while the Qt objects it needs still
  // exist.
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "frontend_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  QTemporaryDir home_;
};

// gtest takes ownership of the environment. Registering it during static initialisation puts it in
// place before any test runs.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

// Every call is recorded, even one made when no answers are left; such a call cancels, as does a
// queued nullopt.
std::optional<QString> ScriptedServices::InputBox(QWidget*, const QString& caption,
                                                  const QString& prompt, const QString& proposal,
                                                  bool masked) {
  inputs.push_back({caption, prompt, proposal, masked});
  if (answers.empty()) return std::nullopt;
  const std::optional<QString> answer = std::move(answers.front());
  answers.pop_front();
  return answer ? std::optional<QString>(*answer) : std::nullopt;
}

// The start is always recorded. Without realStarts nothing runs, and onFailure is dropped without
// being called.
void ScriptedServices::StartProgram(const TGameStart& start, TGameFailure onFailure) {
  starts.push_back(start);
  if (realStarts) starter_.Start(start, std::move(onFailure));
}

// Creates the settings folder first, so a test can write files into it before calling Create.
FormFixture::FormFixture(bool createNow) {
  QDir().mkpath(SettingsDir());
  if (createNow) Create();
}

// Copies the fixture's fields into the window's environment, so tests must set them before this
// call.
void FormFixture::Create() {
  TFrontendEnvironment environment;
  environment.ProgramDir = ProgramDir();
  environment.SettingsDir = SettingsDir();
  environment.QueryLocalPort = queryPort;
  environment.RefreshOnOpen = refreshOnOpen;
  environment.Services = services;
  // Records every name asked for and answers from names; an unknown name gives nullopt.
  environment.LookupHost = [this](const QString& name, QObject* context,
                                  std::function<void(std::optional<quint32>)> done) {
    looked.push_back(name);
    const auto found = names.find(name);
    const std::optional<quint32> address =
        found == names.end() ? std::nullopt : std::optional<quint32>(found->second);
    // Answers come later, as the system resolver's do.
    QTimer::singleShot(0, context, [done = std::move(done), address] { done(address); });
  };
  form = std::make_unique<TForm1>(std::move(environment));
}

// A failed ASSERT here leaves only this helper; the calling test goes on but is marked failed.
void FormFixture::WriteFile(const QString& name, const QByteArray& bytes) const {
  QFile file(Path(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray FormFixture::ReadFile(const QString& name) const {
  QFile file(Path(name));
  // A readable marker makes a missing file show plainly in a failed comparison.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

QString GridText(TForm1& form, int row, int column) {
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

int ServerRowCount(TForm1& form) {
  return form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"))->rowCount();
}

// qWaitFor keeps processing events while it polls, so the refresh can advance and end.
bool WaitForRefreshEnd(TForm1& form) {
  // Generous: the machine running the tests may be busy.
  return QTest::qWaitFor([&] { return !form.QueryRunning(); }, 20000);
}

// Both sockets take system-chosen ports on the same address. other_ only sends, so answers can
// come from a port the launcher did not ask.
FakeGameServer::FakeGameServer(Behaviour behaviour, const QHostAddress& address)
    : behaviour_(std::move(behaviour)) {
  const bool bound = socket_.bind(address, 0) && other_.bind(address, 0);
  EXPECT_TRUE(bound) << "fake game server cannot bind on loopback";
  QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] { OnReadyRead(); });
}

// Drains every pending datagram at once, because readyRead is not signalled again for datagrams
// that were already waiting.
void FakeGameServer::OnReadyRead() {
  while (socket_.hasPendingDatagrams()) {
    // pendingDatagramSize can be negative, so it is clamped to 0 before sizing the buffer.
    QByteArray datagram(static_cast<qsizetype>(std::max<qint64>(socket_.pendingDatagramSize(), 0)),
                        '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    if (socket_.readDatagram(datagram.data(), datagram.size(), &from, &fromPort) < 0) break;
    ++queries_;
    lastQuery_ = datagram;
    // Captures the sender's address and port, so a delayed answer still goes to the right peer
    // even if more queries arrive meanwhile.
    const auto send = [this, from, fromPort] {
      QUdpSocket& out = behaviour_.fromOtherPort ? other_ : socket_;
      // All scripted answers are sent for each query, so answersSent_ grows by their count per
      // query.
      for (const QByteArray& answer : behaviour_.answers) {
        out.writeDatagram(answer, from, fromPort);
        ++answersSent_;
      }
    };
    if (behaviour_.delayMs > 0) {
      // A precise timer keeps the delay close to delayMs, which tests of time-outs depend on.
      QTimer::singleShot(behaviour_.delayMs, Qt::PreciseTimer, this, send);
    } else {
      send();
    }
  }
}

// One kind byte, then players and maxPlayers low byte first, then the map name with no terminator.
// For example, 300 players gives 0x2C then 0x01.
QByteArray ServerInfoDatagram(quint16 players, quint16 maxPlayers, const QByteArray& mapName) {
  QByteArray d;
  d.append(static_cast<char>(254));
  d.append(static_cast<char>(players & 0xFF));
  d.append(static_cast<char>(players >> 8));
  d.append(static_cast<char>(maxPlayers & 0xFF));
  d.append(static_cast<char>(maxPlayers >> 8));
  d.append(mapName);
  return d;
}

}  // namespace frontend_test
