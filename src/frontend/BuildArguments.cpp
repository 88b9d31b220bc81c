// Assembly of the game's arguments from the launcher's settings.
#include "frontend/BuildArguments.h"

#include <limits>

namespace {

// Digits only, optional blanks around them, within [min, max].
std::optional<qint64> ParseNumber(const QString& text, qint64 min, qint64 max) {
  // Trimming allows blanks only around the digits; a sign, an inner blank or any other character
  // refuses the text, so "  8080 " gives 8080 but "+80" or "80 80" give nullopt.
  const QString digits = text.trimmed();
  // At most 10 digits keeps the value below 10^10, far inside qint64, so the sum below cannot
  // overflow before the range check.
  if (digits.isEmpty() || digits.size() > 10) return std::nullopt;
  qint64 value = 0;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

constexpr qint64 kMaxInt32 = std::numeric_limits<qint32>::max();

}  // namespace

std::optional<quint16> ParsePort(const QString& text) {
  // The range 1 to 65535 means the narrowing cast below never changes the value; "0" and "65536"
  // are refused.
  const auto value = ParseNumber(text, 1, 65535);
  if (!value) return std::nullopt;
  return static_cast<quint16>(*value);
}

TLaunchArguments BuildArguments(TLaunchMode mode, const TFrontendSettings& s,
                                const TJoinTarget& target) {
  const bool join = mode == TLaunchMode::Join;
  const bool hosting = mode == TLaunchMode::ListenServer || mode == TLaunchMode::Dedicated;
  const bool networked = join || hosting;
  // A refusal carries no arguments, so callers check Refusal before they use Arguments.
  const auto refuse = [](const QString& why) { return TLaunchArguments{{}, why}; };

  if (s.Login.trimmed().isEmpty()) return refuse(QStringLiteral("Enter a login name first."));
  QStringList args{QStringLiteral("-user"), s.Login};
  // A join never gets -map, even when UseMap is set; the map name goes as typed, with only its
  // blankness checked on the trimmed text.
  if (s.UseMap && !join) {
    if (s.Map.trimmed().isEmpty()) return refuse(QStringLiteral("Enter a map name for -map."));
    args << QStringLiteral("-map") << s.Map;
  }
  if (join) {
    if (target.Address.trimmed().isEmpty()) {
      return refuse(QStringLiteral("The selected server has no address."));
    }
    const auto port = ParsePort(target.Port);
    if (!port) {
      return refuse(QStringLiteral("The selected server's port \"%1\" is not a port from 1 to "
                                   "65535.")
                        .arg(target.Port));
    }
    // The address goes trimmed, and the port is written back from its number, so a cell "0080"
    // becomes "80".
    args << QStringLiteral("-connect") << target.Address.trimmed() << QString::number(*port);
  }
  if (mode == TLaunchMode::ListenServer) args << QStringLiteral("-server");
  if (mode == TLaunchMode::Dedicated) args << QStringLiteral("-dedicated");
  // -localport, -netspeed and -netlog apply to joins and both hosting modes; -maxplayers below
  // applies only to hosting.
  if (s.UseLocalPort && networked) {
    const auto port = ParsePort(s.LocalPort);
    if (!port) return refuse(QStringLiteral("-localport needs a port from 1 to 65535."));
    args << QStringLiteral("-localport") << QString::number(*port);
  }
  if (s.UseNetSpeed && networked) {
    // Both speeds must parse, each from 1 to the largest qint32.
    const auto up = ParseNumber(s.NetSpeedUp, 1, kMaxInt32);
    const auto down = ParseNumber(s.NetSpeedDown, 1, kMaxInt32);
    if (!up || !down) {
      return refuse(QStringLiteral("-netspeed needs two numbers of bytes per second."));
    }
    args << QStringLiteral("-netspeed") << QString::number(*up) << QString::number(*down);
  }
  if (s.UseMaxPlayers && hosting) {
    const auto players = ParseNumber(s.MaxPlayers, 1, 1024);
    if (!players) return refuse(QStringLiteral("-maxplayers needs a number from 1 to 1024."));
    args << QStringLiteral("-maxplayers") << QString::number(*players);
  }
  if (s.NetLog && networked) args << QStringLiteral("-netlog");
  // These three flags go with every mode, offline included, and never cause a refusal.
  if (s.Window) args << QStringLiteral("-window");
  if (s.NoVSync) args << QStringLiteral("-novsync");
  if (s.NoSound) args << QStringLiteral("-nosound");
  return {args, {}};
}
