// "Servers.ini": one known server per line, the address, a TAB, and the port
// exactly as it was typed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct TServerEntry {
  QString Address;
  QString Port;

  bool operator==(const TServerEntry&) const = default;
};

// Every line with a TAB gives one entry: the text before the first TAB is the
// address, everything after it the port. Lines without a TAB are skipped.
QList<TServerEntry> ReadServersIni(const QByteArray& bytes);

// One line per entry with a non-empty address, CR LF after each.
QByteArray WriteServersIni(const QList<TServerEntry>& entries);
