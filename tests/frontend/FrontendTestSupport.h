// Shared pieces of the launcher tests: the Qt application, scripted dialogs,
// and fake game and DNS servers on loopback.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/FrontendServices.h"
#include "frontend/Unit1.h"

namespace frontend_test {

// Dialog answers given in order; nullopt cancels (the dialog then yields its
// proposal). Every call is recorded.
class ScriptedServices final : public TFrontendServices {
 public:
  struct InputCall {
    QString caption;
    QString prompt;
    QString proposal;
    bool masked = false;
  };
  struct StartCall {
    QString program;
    QStringList arguments;
    QString workingFolder;
  };

  QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                   const QString& proposal, bool masked) override;
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  void StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder) override {
    starts.push_back({program, arguments, workingFolder});
  }

  std::deque<std::optional<QString>> answers;
  std::vector<InputCall> inputs;
  std::vector<QString> messages;
  std::vector<QString> errors;
  std::vector<StartCall> starts;
};

// A window in its own empty folder, with scripted dialogs, a recording name
// lookup and a query port chosen by the system.
struct FormFixture {
  explicit FormFixture(bool createNow = true);
  void Create();
  QString Path(const QString& name) const { return dir.filePath(name); }
  void WriteFile(const QString& name, const QByteArray& bytes) const;
  QByteArray ReadFile(const QString& name) const;

  QTemporaryDir dir;
  std::shared_ptr<ScriptedServices> services = std::make_shared<ScriptedServices>();
  std::map<std::string, std::string> names;  // what the lookup knows
  std::vector<std::string> looked;           // every name it was asked
  quint16 queryPort = 0;
  std::unique_ptr<TForm1> form;
};

// The text of server row row (1 = first) and column, as the grid shows it.
QString GridText(TForm1& form, int row, int column);
int ServerRowCount(TForm1& form);

// A game host on 127.0.0.1 that answers status queries with scripted
// datagrams, after a delay, from its own port or from another one.
class FakeGameServer : public QObject {
 public:
  struct Behaviour {
    std::vector<QByteArray> answers;  // sent in order for every query; none: silent
    int delayMs = 0;
    bool fromOtherPort = false;
  };

  explicit FakeGameServer(Behaviour behaviour);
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

// A DNS server on its own thread (the launcher waits for DNS on its window
// thread) that answers A queries for the names it knows and NXDOMAIN for the
// rest, or stays silent.
class FakeDnsServer {
 public:
  FakeDnsServer(const QHostAddress& address, quint16 port, std::map<QByteArray, quint32> records,
                bool silent = false, bool answerFromOtherPort = false);
  ~FakeDnsServer();
  FakeDnsServer(const FakeDnsServer&) = delete;
  FakeDnsServer& operator=(const FakeDnsServer&) = delete;

  bool Bound() const { return port_ != 0; }
  quint16 Port() const { return port_; }
  int QueriesSeen() const { return queries_; }
  QByteArray LastQuery() const;

 private:
  std::map<QByteArray, quint32> records_;
  bool silent_;
  bool answerFromOtherPort_;
  std::atomic<bool> stop_{false};
  std::atomic<quint16> port_{0};
  std::atomic<int> queries_{0};
  mutable std::mutex mutex_;
  QByteArray lastQuery_;
  std::thread thread_;
};

// The reply a DNS server gives to query: the question echoed, then the given
// answer records (already encoded), with rcode in the flags.
QByteArray DnsReplyTo(const QByteArray& query, const QByteArray& answers, quint16 answerCount,
                      quint16 rcode = 0);
// One answer record for the question's name (a compression pointer to it).
QByteArray DnsAnswerRecord(quint16 type, const QByteArray& data);

}  // namespace frontend_test
