// The refresh: every row is asked at once, names are looked up in the
// background, each answer is matched to its rows by address and port, and a
// broadcast finds the games on the local network.
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <limits>

#include "frontend/LanTargets.h"
#include "frontend/LauncherWindow.h"
#include "frontend/ServerInfo.h"

// A full refresh queries every row and broadcasts on the LAN in one pass, sharing one deadline
// timer and one summary.
void TForm1::QueryAll1Click() {
  StartRefresh(true, true);
}

void TForm1::FindLanServersClick() {
  // During a refresh the search is already on its way.
  if (!refreshRunning_) StartRefresh(false, true);
}

// rows chooses whether grid rows are queried, and lan chooses whether a broadcast goes out. In
// both cases the previous refresh's state is dropped first.
void TForm1::StartRefresh(bool rows, bool lan) {
  // Answers and lookups of an earlier refresh no longer count.
  ++refreshSerial_;
  // Clearing answered_ lets a host that answered last time count again.
  pending_.clear();
  answered_.clear();
  refreshAnswers_ = 0;
  refreshRows_ = 0;
  lanDeadlineMs_ = -1;
  refreshRunning_ = true;
  // The lookup callback holds this serial by value, so a lookup that ends after a newer refresh
  // has started is ignored in OnLookupDone.
  const quint64 serial = refreshSerial_;

  if (rows) {
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
      const QString address = Cell(row, kAddressColumn).trimmed();
      // Rows without an address are left out of refreshRows_, so the summary counts only real
      // entries. A row with a bad port is counted but can never answer.
      if (address.isEmpty()) {
        SetCell(row, kPingColumn, QString::fromLatin1(kNoAnswerText));
        continue;
      }
      ++refreshRows_;
      const std::optional<quint16> port = ParsePort(Cell(row, kPortColumn));
      if (!port) {
        SetCell(row, kPingColumn, QString::fromLatin1(kBadPortText));
        continue;
      }
      TPendingRow pending;
      pending.Row = QPersistentModelIndex(StringGrid1->model()->index(row, kAddressColumn));
      pending.Port = *port;
      // Until its query is sent, a row's deadline is the lookup limit, so a name still unresolved
      // after 4000 ms shows "bad address" in OnDeadline.
      pending.DeadlineMs = NowMs() + kLookupLimitMs;
      // A dotted-quad address needs no lookup and is sent at once. SendQuery then moves the
      // deadline to the send time plus 1000 ms.
      if (const std::optional<quint32> quad = DottedQuad(address)) {
        pending.Address = *quad;
        SendQuery(pending);
        pending_.push_back(pending);
      } else {
        // The entry is stored before the lookup starts, so a lookup that calls back at once still
        // finds it.
        pending_.push_back(pending);
        const QPersistentModelIndex index = pending.Row;
        // The callback finds its entry by the row's persistent index, which follows the row
        // through sorting and inserted rows.
        environment_.LookupHost(address, this, [this, serial, index](std::optional<quint32> found) {
          OnLookupDone(serial, index, found);
        });
      }
    }
  }
  if (lan) {
    // The one-byte query uses the receive buffer's first byte. It goes to every address
    // LanBroadcastAddresses returns, on LanPort.
    receiveBuffer_[0] = static_cast<char>(kServerQueryType);
    const quint16 port = LanPort();
    for (const QHostAddress& broadcast : LanBroadcastAddresses()) {
      NMUDP1->writeDatagram(receiveBuffer_.constData(), 1, broadcast, port);
    }
    lanSentMs_ = NowMs();
    // LAN answers are taken for 1000 ms after the broadcast. With no broadcast, lanDeadlineMs_
    // stays -1 and no LAN window opens.
    lanDeadlineMs_ = lanSentMs_ + kQueryTimeoutMs;
  }
  refreshLabel_->setText(QStringLiteral("Refreshing..."));
  refreshBar_->show();
  ScheduleDeadline();
  // A refresh with nothing to wait for (no addressed rows and no LAN search) ends here at once and
  // shows its summary.
  EndRefreshIfDone();
}

void TForm1::SendQuery(TPendingRow& pending) {
  // The first byte is written again each time because ReadPendingDatagrams may have overwritten it
  // with an answer.
  receiveBuffer_[0] = static_cast<char>(kServerQueryType);
  const qint64 written = NMUDP1->writeDatagram(receiveBuffer_.constData(), 1,
                                               QHostAddress(pending.Address), pending.Port);
  pending.Sent = true;
  pending.SentMs = NowMs();
  // A send the system refuses (no route, say) is simply never answered.
  pending.DeadlineMs = pending.SentMs + (written == 1 ? kQueryTimeoutMs : 0);
}

void TForm1::OnLookupDone(quint64 serial, const QPersistentModelIndex& row,
                          std::optional<quint32> address) {
  // The result of a lookup started by an earlier refresh is dropped.
  if (serial != refreshSerial_) return;
  // Only entries not yet sent qualify, so a second callback for the same row cannot send twice.
  const auto pending = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const TPendingRow& p) { return p.Row == row && !p.Sent; });
  if (pending == pending_.end()) return;  // given up on already, or the row is gone
  // A failed lookup, or a row deleted in the meantime, drops the entry. "bad address" is written
  // only when the row still exists.
  if (!address || !row.isValid()) {
    if (row.isValid()) SetCell(row.row(), kPingColumn, QString::fromLatin1(kBadAddressText));
    pending_.erase(pending);
  } else {
    pending->Address = *address;
    SendQuery(*pending);
  }
  ScheduleDeadline();
  EndRefreshIfDone();
}

void TForm1::ReadPendingDatagrams() {
  // All queued datagrams are read in one go.
  while (NMUDP1->hasPendingDatagrams()) {
    QHostAddress from;
    quint16 fromPort = 0;
    // Longer datagrams are cut to the buffer.
    const qint64 count =
        NMUDP1->readDatagram(receiveBuffer_.data(), receiveBuffer_.size(), &from, &fromPort);
    // On a read error the loop stops instead of retrying the same failure.
    if (count < 0) break;
    OnAnswer(receiveBuffer_.constData(), count, from, fromPort);
  }
}

void TForm1::OnAnswer(const char* data, qint64 count, const QHostAddress& from, quint16 fromPort) {
  // Answers that arrive between refreshes are read and thrown away.
  if (!refreshRunning_) return;
  const std::optional<TServerInfo> info = DecodeServerInfo(data, count);
  if (!info) return;
  bool fromIsIPv4 = false;
  const quint32 fromAddress = from.toIPv4Address(&fromIsIPv4);
  // The grid's addresses are IPv4, so an answer from any other kind of address could match no row.
  if (!fromIsIPv4) return;

  const qint64 now = NowMs();
  // Players are shown as "3/16"; the ping is the time from the given send to this answer.
  const auto fill = [&](int row, qint64 sentMs) {
    SetCell(row, kPlayersColumn, QStringLiteral("%1/%2").arg(info->Players).arg(info->MaxPlayers));
    SetCell(row, kMapColumn, info->MapName);
    SetCell(row, kPingColumn, QString::number(now - sentMs));
  };
  // A host answers every query it gets; only its first answer counts.
  const bool seenBefore = !answered_.insert({fromAddress, fromPort}).second;
  bool matchedRow = false;
  // Every sent entry with the same address and port takes the answer. Two rows for one server are
  // both filled by one reply, each timed from its own send.
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->Sent && it->Address == fromAddress && it->Port == fromPort && it->Row.isValid()) {
      fill(it->Row.row(), it->SentMs);
      ++refreshAnswers_;
      matchedRow = true;
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // An answer is taken as a LAN find only if it is the host's first answer, filled no queried row,
  // and came inside the LAN window. A listed server that already answered its direct query is
  // therefore not added a second time from its broadcast reply.
  if (!seenBefore && !matchedRow && lanDeadlineMs_ >= 0 && now <= lanDeadlineMs_) {
    // A host on the local network: its row, or a new one marked LAN.
    const QString address = QHostAddress(fromAddress).toString();
    const QString port = QString::number(fromPort);
    int found = -1;
    // A sender already listed as a dotted quad with the same port is reused. A row holding a host
    // name never matches here, because DottedQuad fails for it.
    for (int row = 0; row < StringGrid1->rowCount() && found < 0; ++row) {
      const std::optional<quint32> rowAddress = DottedQuad(Cell(row, kAddressColumn).trimmed());
      if (rowAddress == fromAddress && ParsePort(Cell(row, kPortColumn)) == fromPort) found = row;
    }
    // A listed row that answered already keeps its first answer.
    int lanRows = 0;
    // The LAN rows are counted across the whole grid, so finds from earlier refreshes that were
    // not kept also count toward kMaxLanRows.
    for (int row = 0; row < StringGrid1->rowCount(); ++row) lanRows += IsLanRow(row) ? 1 : 0;
    // New LAN rows stop at kMaxLanRows. A matching row that is not a LAN row is left as it is.
    if (found < 0 && lanRows < kMaxLanRows) {
      found = AppendRow(address, port, true);
      // A LAN row's ping is timed from the broadcast.
      fill(found, lanSentMs_);
    } else if (IsLanRow(found)) {
      fill(found, lanSentMs_);
    }
  }
  ScheduleDeadline();
  EndRefreshIfDone();
}

void TForm1::OnDeadline() {
  const qint64 now = NowMs();
  for (auto it = pending_.begin(); it != pending_.end();) {
    // An entry is kept while its deadline is still ahead; at or past the deadline it is removed.
    if (it->DeadlineMs > now) {
      ++it;
      continue;
    }
    // A sent entry means the host stayed silent; an unsent one means its lookup never finished.
    if (it->Row.isValid()) {
      SetCell(it->Row.row(), kPingColumn,
              QString::fromLatin1(it->Sent ? kNoAnswerText : kBadAddressText));
    }
    it = pending_.erase(it);
  }
  // The LAN window closes once its deadline has passed.
  if (lanDeadlineMs_ >= 0 && lanDeadlineMs_ <= now) lanDeadlineMs_ = -1;
  ScheduleDeadline();
  EndRefreshIfDone();
}

void TForm1::ScheduleDeadline() {
  // The timer aims at the earliest deadline left. Example: rows due at 5000 and 5400 ms with the
  // LAN window ending at 5200 ms give 5000 ms.
  qint64 next = lanDeadlineMs_ >= 0 ? lanDeadlineMs_ : std::numeric_limits<qint64>::max();
  for (const TPendingRow& pending : pending_) next = std::min(next, pending.DeadlineMs);
  if (next == std::numeric_limits<qint64>::max()) {
    deadlineTimer_->stop();
    return;
  }
  // Example: now 4990 and next 5000 start an 11 ms wait. A deadline already past clamps to 0, so
  // the timer fires on the next turn of the event loop.
  deadlineTimer_->start(static_cast<int>(std::max<qint64>(0, next - NowMs() + 1)));
}

void TForm1::EndRefreshIfDone() {
  // The refresh is done only when no row still waits and the LAN window has closed.
  if (!refreshRunning_ || !pending_.empty() || lanDeadlineMs_ >= 0) return;
  refreshRunning_ = false;
  deadlineTimer_->stop();
  refreshBar_->hide();
  int lanRows = 0;
  // Example summary: "3 of 5 servers answered, 2 on the LAN."
  for (int row = 0; row < StringGrid1->rowCount(); ++row) lanRows += IsLanRow(row) ? 1 : 0;
  QString text = QStringLiteral("%1 of %2 servers answered").arg(refreshAnswers_).arg(refreshRows_);
  if (lanRows > 0) text += QStringLiteral(", %1 on the LAN").arg(lanRows);
  refreshLabel_->setText(text + QLatin1Char('.'));
}
