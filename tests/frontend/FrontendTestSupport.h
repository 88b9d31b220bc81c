// Shared pieces of the launcher tests: the Qt application, scripted dialogs,
// a window in a folder of its own, and fake game hosts on loopback.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "frontend/FrontendServices.h"
#include "frontend/LauncherWindow.h"

namespace frontend_test {

// The LAN search port of every test but the one that looks for a real game:
// nothing listens there.
inline constexpr quint16 kTestLanPort = 47191;

// Dialog answers given in order; nullopt cancels. Every call is recorded.
// Game starts are recorded and, with realStarts, also made for real.
class ScriptedServices final : public TFrontendServices {
 public:
  struct InputCall {
    QString caption;
    QString prompt;
    QString proposal;
    bool masked = false;
  };

  std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& proposal, bool masked) override;
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  void StartProgram(const TGameStart& start, TGameFailure onFailure) override;

  std::deque<std::optional<QString>> answers;  // none left: cancel
  std::vector<InputCall> inputs;
  std::vector<QString> messages;
  std::vector<QString> errors;
  std::vector<TGameStart> starts;
  bool realStarts = false;

 private:
  TGameProcessStarter starter_;
};

// A window whose program folder is an empty temporary folder and whose
// settings live in its "config" subfolder, with scripted dialogs, a recording
// name lookup and a query port chosen by the system. It does not refresh on
// opening unless refreshOnOpen is set before Create.
struct FormFixture {
  explicit FormFixture(bool createNow = true);
  void Create();
  QString ProgramDir() const { return dir.path(); }
  QString SettingsDir() const { return dir.filePath(QStringLiteral("config")); }
  QString Path(const QString& name) const { return SettingsDir() + QLatin1Char('/') + name; }
  // In the settings folder.
  void WriteFile(const QString& name, const QByteArray& bytes) const;
  QByteArray ReadFile(const QString& name) const;

  QTemporaryDir dir;
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  std::map<QString, quint32> names;  // what the lookup knows
  std::vector<QString> looked;       // every name it was asked
  quint16 queryPort = 0;
  bool refreshOnOpen = false;
  std::unique_ptr<TForm1> form;
};

// The text of grid row row (0 = first) and column, as the grid shows it.
QString GridText(TForm1& form, int row, int column);
int ServerRowCount(TForm1& form);
// Waits until the form's refresh has ended.
bool WaitForRefreshEnd(TForm1& form);

// A game host on 127.0.0.1 that answers status queries with scripted
// datagrams, after a delay, from its own port or from another one.
class FakeGameServer : public QObject {
 public:
  struct Behaviour {
    std::vector<QByteArray> answers;  // sent in order for every query; none: silent
    int delayMs = 0;
    bool fromOtherPort = false;
  };

  // On address, a loopback address.
  explicit FakeGameServer(Behaviour behaviour,
                          const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
  quint16 Port() const { return socket_.localPort(); }
  int QueriesSeen() const { return queries_; }
  int AnswersSent() const { return answersSent_; }
  QByteArray LastQuery() const { return lastQuery_; }

 private:
  void OnReadyRead();

  Behaviour behaviour_;
  QUdpSocket socket_;
  QUdpSocket other_;
  int queries_ = 0;
  int answersSent_ = 0;
  QByteArray lastQuery_;
};

// A SERVER_INFO datagram.
QByteArray ServerInfoDatagram(quint16 players, quint16 maxPlayers, const QByteArray& mapName);

}  // namespace frontend_test
