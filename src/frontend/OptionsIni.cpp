// Parsing and writing of the settings file.
#include "frontend/OptionsIni.h"

#include <QStringList>

#include "frontend/TextLines.h"

namespace {

// The value of the first line whose text before its first "=" is key, ignoring
// letter case; empty when no line has it.
QString ValueOf(const QStringList& lines, const QString& key) {
  // Lines are scanned in order, so with a duplicate key the first one wins. A line without "=" is
  // skipped, and "LOGIN=" gives an empty value, just like a missing key.
  for (const QString& line : lines) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    // Only the text before the first "=" is the key, so "MAP=a=b" gives the value "a=b". Keys must
    // match whole, so a "useMAP" line never answers for "MAP". "map=x" matches "MAP" because case
    // is ignored.
    if (QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0) {
      return line.mid(equals + 1);
    }
  }
  return {};
}

bool FlagOf(const QStringList& lines, const QString& key) {
  // Only the exact text "TRUE" counts, so "true" or "TRUE " leaves the box unchecked.
  return ValueOf(lines, key) == QLatin1String("TRUE");
}

QString FlagText(bool flag) {
  return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}  // namespace

TFrontendSettings ReadOptionsIni(const QByteArray& bytes) {
  const QStringList lines = SplitTextLines(bytes);
  TFrontendSettings s;
  s.Login = ValueOf(lines, QStringLiteral("LOGIN"));
  s.UseLocalPort = FlagOf(lines, QStringLiteral("useLOCALPORT"));
  s.LocalPort = ValueOf(lines, QStringLiteral("LOCALPORT"));
  s.UseNetSpeed = FlagOf(lines, QStringLiteral("useNETSPEED"));
  s.NetSpeedUp = ValueOf(lines, QStringLiteral("NETSPEEDUP"));
  s.NetSpeedDown = ValueOf(lines, QStringLiteral("NETSPEEDDN"));
  s.UseMaxPlayers = FlagOf(lines, QStringLiteral("useMAXPLAYERS"));
  s.MaxPlayers = ValueOf(lines, QStringLiteral("MAXPLAYERS"));
  s.UseMap = FlagOf(lines, QStringLiteral("useMAP"));
  s.Map = ValueOf(lines, QStringLiteral("MAP"));
  s.NoVSync = FlagOf(lines, QStringLiteral("NOVSYNC"));
  s.NetLog = FlagOf(lines, QStringLiteral("NETLOG"));
  s.Window = FlagOf(lines, QStringLiteral("WINDOW"));
  s.NoSound = FlagOf(lines, QStringLiteral("NOSOUND"));
  return s;
}

QByteArray WriteOptionsIni(const TFrontendSettings& s) {
  // The array order is the file's line order, and each key is one that ReadOptionsIni looks for.
  const std::pair<const char*, QString> pairs[] = {
      {"LOGIN", s.Login},
      {"useLOCALPORT", FlagText(s.UseLocalPort)},
      {"LOCALPORT", s.LocalPort},
      {"useNETSPEED", FlagText(s.UseNetSpeed)},
      {"NETSPEEDUP", s.NetSpeedUp},
      {"NETSPEEDDN", s.NetSpeedDown},
      {"useMAXPLAYERS", FlagText(s.UseMaxPlayers)},
      {"MAXPLAYERS", s.MaxPlayers},
      {"useMAP", FlagText(s.UseMap)},
      {"MAP", s.Map},
      {"NOVSYNC", FlagText(s.NoVSync)},
      {"NETLOG", FlagText(s.NetLog)},
      {"WINDOW", FlagText(s.Window)},
      {"NOSOUND", FlagText(s.NoSound)},
  };
  QStringList lines;
  for (const auto& [key, value] : pairs) {
    // Flags always have text ("TRUE" or "FALSE"), so only empty text fields are dropped. Reading
    // the file back gives them empty text again.
    if (value.isEmpty()) continue;
    lines.append(QLatin1String(key) + QLatin1Char('=') + value);
  }
  return JoinTextLines(lines);
}
