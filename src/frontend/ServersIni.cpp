// Parsing and writing of the server list file.
#include "frontend/ServersIni.h"

#include "frontend/TextLines.h"

QList<TServerEntry> ReadServersIni(const QByteArray& bytes) {
  QList<TServerEntry> entries;
  for (const QString& line : SplitTextLines(bytes)) {
    // A line without a TAB is not one this program wrote; dropping it keeps a
    // stray line from turning into a row whose query ends every refresh.
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    entries.append({line.left(tab), line.mid(tab + 1)});
  }
  return entries;
}

QByteArray WriteServersIni(const QList<TServerEntry>& entries) {
  QStringList lines;
  for (const TServerEntry& entry : entries) {
    if (entry.Address.isEmpty()) continue;
    lines.append(entry.Address + QLatin1Char('\t') + entry.Port);
  }
  return JoinTextLines(lines);
}
