// The player's edits of the server list: adding, editing in place, deleting,
// keeping LAN finds, and sorting.
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "frontend/Latin1Validator.h"
#include "frontend/LauncherWindow.h"

namespace {

// A typed or pasted address: blanks trimmed, and "host:port" split when the
// part after the only colon is a port.
struct TTypedAddress {
  QString Host;
  std::optional<QString> Port;
};

// "host:1910" splits into host "host" and port "1910". "::1" and "a:b:c" have more than one colon,
// and ":1910" has its colon first, so each of these stays whole as the host with no port.
TTypedAddress SplitTypedAddress(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
  if (colon > 0 && colon == trimmed.lastIndexOf(QLatin1Char(':'))) {
    const QString port = trimmed.mid(colon + 1).trimmed();
    // The port kept is the number ParsePort read, printed again, so the cell holds that form
    // rather than the typed text. A part after the colon that fails ParsePort leaves the whole
    // text as the host.
    if (ParsePort(port)) return {trimmed.left(colon).trimmed(), QString::number(*ParsePort(port))};
  }
  return {trimmed, std::nullopt};
}

QString PortRefusal(const QString& text) {
  return QStringLiteral("\"%1\" is not a port: enter a number from 1 to 65535.").arg(text);
}

}  // namespace

// Cancelling either input box ends with no change. A host with a character outside Latin-1 is
// refused, because the list file is written as 8-bit text.
void TForm1::Add1Click() {
  TFrontendServices& services = *environment_.Services;
  const std::optional<QString> address =
      services.InputBox(this, QStringLiteral("IP eingeben"), QStringLiteral("IP/URL:"),
                        QStringLiteral("192.168.0.1"), false);
  if (!address) return;
  TTypedAddress typed = SplitTypedAddress(*address);
  // An entry of only blanks adds nothing.
  if (typed.Host.isEmpty()) return;
  const QString refused = FirstNonLatin1(typed.Host);
  if (!refused.isEmpty()) return services.ShowMessage(this, NonLatin1Message(refused));
  // The port box appears only when the typed address carried no port.
  if (!typed.Port) {
    const std::optional<QString> port =
        services.InputBox(this, QStringLiteral("Port eingeben"), QStringLiteral("Port:"),
                          QStringLiteral("1910"), false);
    if (!port) return;
    if (!ParsePort(*port)) return services.ShowMessage(this, PortRefusal(port->trimmed()));
    typed.Port = QString::number(*ParsePort(*port));
  }
  // The new row becomes the current cell, and the changed list is queued for saving.
  const int row = AppendRow(typed.Host, *typed.Port, false);
  StringGrid1->setCurrentCell(row, kAddressColumn);
  ScheduleSave();
}

void TForm1::Delete1Click() {
  std::set<int> rows;
  for (const QModelIndex& index : StringGrid1->selectionModel()->selectedIndexes()) {
    rows.insert(index.row());
  }
  // With nothing selected, the row of the current cell is deleted instead.
  if (rows.empty() && StringGrid1->currentRow() >= 0) rows.insert(StringGrid1->currentRow());
  // From the bottom up, so the rows still to go keep their numbers.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) StringGrid1->removeRow(*row);
  // An empty list still leaves one row to type a server into.
  if (StringGrid1->rowCount() == 0) AppendRow(QString(), QString(), false);
  // When no row was removed, there is nothing to save.
  if (!rows.empty()) ScheduleSave();
}

void TForm1::KeepLanServersClick() {
  bool kept = false;
  // Clearing the source mark turns a LAN find into a listed row, which ServerEntries includes and
  // the file keeps.
  for (const QModelIndex& index : StringGrid1->selectionModel()->selectedRows()) {
    if (!IsLanRow(index.row())) continue;
    SetCell(index.row(), kSourceColumn, QString());
    kept = true;
  }
  if (kept) ScheduleSave();
}

void TForm1::OnItemChanged(QTableWidgetItem* item) {
  if (settingCell_ || item == nullptr) return;
  const int row = item->row();
  const int column = item->column();
  // The text kept under Qt::UserRole is what refuse puts back. A change that leaves the visible
  // text equal to it needs no work.
  const QString previous = item->data(Qt::UserRole).toString();
  const QString text = item->text();
  if (text == previous) return;
  // The old text is restored before the message appears, so a refused value never stays in the
  // grid.
  const auto refuse = [&](const QString& message) {
    SetCell(row, column, previous);
    environment_.Services->ShowMessage(this, message);
  };
  const QString nonLatin1 = FirstNonLatin1(text);
  if (!nonLatin1.isEmpty()) return refuse(NonLatin1Message(nonLatin1));
  // The address is split again, so "host:port" typed into the address cell moves its port into the
  // port column.
  if (column == kAddressColumn) {
    const TTypedAddress typed = SplitTypedAddress(text);
    SetCell(row, kAddressColumn, typed.Host);
    if (typed.Port) SetCell(row, kPortColumn, *typed.Port);
  } else if (column == kPortColumn) {
    const QString port = text.trimmed();
    // An empty port is allowed and shows "bad port" at the next refresh. Any other text must parse
    // as a port.
    if (!port.isEmpty() && !ParsePort(port)) return refuse(PortRefusal(port));
    SetCell(row, kPortColumn, port.isEmpty() ? port : QString::number(*ParsePort(port)));
  } else {
    // Edits to the result columns change nothing the file keeps, so no save is scheduled.
    return;
  }
  // An edited LAN find is the player's own entry from now on.
  if (IsLanRow(row)) SetCell(row, kSourceColumn, QString());
  ScheduleSave();
}

void TForm1::SortByColumn(int column) {
  // Clicking the same header again flips the order; a new column always starts ascending.
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
  sortColumn_ = column;
  const Qt::SortOrder order = sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder;
  StringGrid1->horizontalHeader()->setSortIndicatorShown(true);
  StringGrid1->horizontalHeader()->setSortIndicator(column, order);
  StringGrid1->sortItems(column, order);
  // The file keeps the order the player sees.
  ScheduleSave();
}

// The message goes to the status bar for eight seconds and also into a message box.
void TForm1::RefuseText(const QString& character) {
  const QString message = NonLatin1Message(character);
  statusBar()->showMessage(message, 8000);
  environment_.Services->ShowMessage(this, message);
}
