// The launcher window's server list commands and the status query chain: one
// row at a time, each answered or timed out before the next goes out.
#include "frontend/Unit1.h"

#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/ServerInfo.h"

namespace {

constexpr int kPingColumn = 4;

// A decimal integer, optionally with a plus sign; any other text is refused
// with the usual conversion message.
std::optional<int> ConvertPort(const QString& text, QString* error) {
  const std::string digits = text.toStdString();
  std::string_view view(digits);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  int value = 0;
  const auto [end, failure] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (view.empty() || failure != std::errc() || end != view.data() + view.size()) {
    *error = QStringLiteral("'%1' is not a valid integer value").arg(text);
    return std::nullopt;
  }
  // Out-of-range numbers would be cut to 16 bits by the socket and reach a
  // stranger's port; refuse them as clearly as a non-number.
  if (value < 1 || value > 65535) {
    *error = QStringLiteral("'%1' is not a valid port").arg(text);
    return std::nullopt;
  }
  return value;
}

}  // namespace

void TForm1::Add1Click() {
  AppendGridRow();
  const int row = GridRowCount() - 1;
  TFrontendServices& services = *environment_.Services;
  SetCell(0, row,
          services.InputBox(this, QStringLiteral("IP eingeben"), QStringLiteral("IP/URL:"),
                            QStringLiteral("192.168.0.1"), false));
  SetCell(1, row,
          services.InputBox(this, QStringLiteral("Port eingeben"), QStringLiteral("Port:"),
                            QStringLiteral("1910"), false));
}

void TForm1::Delete1Click() {
  const int last = GridRowCount() - 1;
  for (int column = 0; column < StringGrid1->columnCount(); ++column) {
    SetCell(column, last, QString());
  }
  if (GridRowCount() > 2) StringGrid1->setRowCount(StringGrid1->rowCount() - 1);
}

void TForm1::QueryAll1Click() {
  QueryRow(1);
}

void TForm1::StringGrid1KeyDown(int key) {
  if (key == Qt::Key_F5) QueryRow(1);
}

bool TForm1::QueryRunning() const {
  return TTimeout->isActive();
}

void TForm1::QueryRow(int row) {
  queryStartTicks_ = clock_.TickCountMs();
  queryRowIndex_ = row;
  querySent_ = false;

  const QString address = Cell(0, row);
  if (!address.isEmpty()) {
    const QString host = ResolveHost(address);
    QString error;
    const std::optional<int> port = ConvertPort(Cell(1, row), &error);
    if (!port) return EndQueryRun(error);
    // The resolver's failure text is no address: the run ends as it would for
    // any host the socket cannot reach.
    const std::optional<uint32_t> hostAddress = DottedQuadAddress(host.toStdString());
    if (!hostAddress) return EndQueryRun(QStringLiteral("Null Remote Address"));
    receiveBuffer_[0] = static_cast<char>(kServerQueryType);
    if (NMUDP1->writeDatagram(receiveBuffer_.constData(), 1, QHostAddress(*hostAddress),
                              static_cast<quint16>(*port)) != 1) {
      return EndQueryRun(NMUDP1->errorString());
    }
    querySent_ = true;
    queryHost_ = *hostAddress;
    queryPort_ = static_cast<quint16>(*port);
  }
  TTimeout->start();
}

void TForm1::EndQueryRun(const QString& error) {
  // Nothing is pending any more, so answers arriving while the box is open are ignored.
  TTimeout->stop();
  querySent_ = false;
  environment_.Services->ShowError(this, error);
}

void TForm1::ReadPendingDatagrams() {
  while (NMUDP1->hasPendingDatagrams()) {
    QHostAddress from;
    quint16 fromPort = 0;
    const qint64 count =
        NMUDP1->readDatagram(receiveBuffer_.data(), receiveBuffer_.size(), &from, &fromPort);
    if (count < 0) break;
    NMUDP1DataReceived(count, from, fromPort);
  }
}

void TForm1::NMUDP1DataReceived(qint64 count, const QHostAddress& from, quint16 fromPort) {
  if (!querySent_) return;
  const std::optional<TServerInfo> info = DecodeServerInfo(receiveBuffer_.constData(), count);
  if (!info) return;
  bool fromIsIPv4 = false;
  const quint32 fromAddress = from.toIPv4Address(&fromIsIPv4);
  if (!fromIsIPv4 || fromAddress != queryHost_ || fromPort != queryPort_) return;

  TTimeout->stop();
  querySent_ = false;
  const quint32 ping = clock_.TickCountMs() - queryStartTicks_;
  SetCell(2, queryRowIndex_, QStringLiteral("%1/%2").arg(info->Players).arg(info->MaxPlayers));
  SetCell(3, queryRowIndex_, info->MapName);
  SetCell(kPingColumn, queryRowIndex_, QString::number(ping));
  ContinueQueryRun();
}

void TForm1::TTimeoutTimer() {
  TTimeout->stop();
  querySent_ = false;
  SetCell(kPingColumn, queryRowIndex_, QStringLiteral("N/A"));
  ContinueQueryRun();
}

void TForm1::ContinueQueryRun() {
  ++queryRowIndex_;
  if (queryRowIndex_ < GridRowCount()) QueryRow(queryRowIndex_);
}
