// The launcher tests' Qt application, scripted dialogs and fake servers.
#include "FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTimer>
#include <future>

namespace frontend_test {
namespace {

// One QApplication for the whole test program, made before the first test.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "frontend_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

QString ScriptedServices::InputBox(QWidget*, const QString& caption, const QString& prompt,
                                   const QString& proposal, bool masked) {
  inputs.push_back({caption, prompt, proposal, masked});
  std::optional<QString> answer;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  return answer.value_or(proposal);
}

FormFixture::FormFixture(bool createNow) {
  if (createNow) Create();
}

void FormFixture::Create() {
  TFrontendEnvironment environment;
  environment.FrontendDir = dir.path();
  environment.QueryLocalPort = queryPort;
  environment.Services = services;
  environment.LookupName = [this](const std::string& name) -> std::optional<std::string> {
    looked.push_back(name);
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
  };
  form = std::make_unique<TForm1>(std::move(environment));
}

void FormFixture::WriteFile(const QString& name, const QByteArray& bytes) const {
  QFile file(Path(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray FormFixture::ReadFile(const QString& name) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

QString GridText(TForm1& form, int row, int column) {
  auto* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  const QTableWidgetItem* item = grid->item(row - 1, column);
  return item ? item->text() : QString();
}

int ServerRowCount(TForm1& form) {
  return form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"))->rowCount();
}

FakeGameServer::FakeGameServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
  const bool bound = socket_.bind(QHostAddress(QHostAddress::LocalHost), 0) &&
                     other_.bind(QHostAddress(QHostAddress::LocalHost), 0);
  EXPECT_TRUE(bound) << "fake game server cannot bind on loopback";
  QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] { OnReadyRead(); });
}

void FakeGameServer::OnReadyRead() {
  while (socket_.hasPendingDatagrams()) {
    QByteArray datagram(static_cast<qsizetype>(std::max<qint64>(socket_.pendingDatagramSize(), 0)),
                        '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    if (socket_.readDatagram(datagram.data(), datagram.size(), &from, &fromPort) < 0) break;
    ++queries_;
    lastQuery_ = datagram;
    const auto send = [this, from, fromPort] {
      QUdpSocket& out = behaviour_.fromOtherPort ? other_ : socket_;
      for (const QByteArray& answer : behaviour_.answers) {
        out.writeDatagram(answer, from, fromPort);
        ++answersSent_;
      }
    };
    if (behaviour_.delayMs > 0) {
      QTimer::singleShot(behaviour_.delayMs, Qt::PreciseTimer, this, send);
    } else {
      send();
    }
  }
}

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

namespace {

void AppendU16(QByteArray& bytes, quint16 value) {
  bytes.append(static_cast<char>(value >> 8));
  bytes.append(static_cast<char>(value & 0xFF));
}

// The dotted name a query asks for, read from its question.
QByteArray QuestionName(const QByteArray& query) {
  QByteArray name;
  qsizetype at = 12;
  while (at < query.size()) {
    const int length = static_cast<quint8>(query[at]);
    if (length == 0 || at + 1 + length > query.size()) break;
    if (!name.isEmpty()) name.append('.');
    name.append(query.mid(at + 1, length));
    at += 1 + length;
  }
  return name;
}

}  // namespace

QByteArray DnsAnswerRecord(quint16 type, const QByteArray& data) {
  QByteArray record;
  AppendU16(record, 0xC00C);  // the question's name
  AppendU16(record, type);
  AppendU16(record, 1);  // IN
  AppendU16(record, 0);
  AppendU16(record, 60);  // TTL
  AppendU16(record, static_cast<quint16>(data.size()));
  record.append(data);
  return record;
}

QByteArray DnsReplyTo(const QByteArray& query, const QByteArray& answers, quint16 answerCount,
                      quint16 rcode) {
  QByteArray reply = query.left(2);
  AppendU16(reply, static_cast<quint16>(0x8180 | rcode));
  AppendU16(reply, 1);
  AppendU16(reply, answerCount);
  AppendU16(reply, 0);
  AppendU16(reply, 0);
  reply.append(query.mid(12));
  reply.append(answers);
  return reply;
}

FakeDnsServer::FakeDnsServer(const QHostAddress& address, quint16 port,
                             std::map<QByteArray, quint32> records, bool silent,
                             bool answerFromOtherPort)
    : records_(std::move(records)), silent_(silent), answerFromOtherPort_(answerFromOtherPort) {
  std::promise<void> bound;
  std::future<void> ready = bound.get_future();
  thread_ = std::thread([this, address, port, bound = std::move(bound)]() mutable {
    QUdpSocket socket;
    QUdpSocket other;
    if (socket.bind(address, port) && other.bind(address, 0)) port_ = socket.localPort();
    bound.set_value();
    if (port_ == 0) return;
    while (!stop_) {
      if (!socket.waitForReadyRead(20)) continue;
      while (socket.hasPendingDatagrams()) {
        QByteArray query(8192, '\0');
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 n = socket.readDatagram(query.data(), query.size(), &from, &fromPort);
        if (n < 0) break;
        query.truncate(n);
        ++queries_;
        {
          std::lock_guard lock(mutex_);
          lastQuery_ = query;
        }
        if (silent_) continue;
        const auto found = records_.find(QuestionName(query).toLower());
        QByteArray reply;
        if (found == records_.end()) {
          reply = DnsReplyTo(query, {}, 0, 3);
        } else {
          QByteArray address4;
          for (int shift = 24; shift >= 0; shift -= 8) {
            address4.append(static_cast<char>((found->second >> shift) & 0xFF));
          }
          reply = DnsReplyTo(query, DnsAnswerRecord(1, address4), 1);
        }
        (answerFromOtherPort_ ? other : socket).writeDatagram(reply, from, fromPort);
      }
    }
  });
  ready.wait();
}

FakeDnsServer::~FakeDnsServer() {
  stop_ = true;
  thread_.join();
}

QByteArray FakeDnsServer::LastQuery() const {
  std::lock_guard lock(mutex_);
  return lastQuery_;
}

}  // namespace frontend_test
