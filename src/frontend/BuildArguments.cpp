// Assembly of the game's command line from the launcher's settings.
#include "frontend/BuildArguments.h"

QString BuildArguments(TLaunchMode mode, const TFrontendSettings& s, const TJoinTarget& target,
                       const std::function<QString(const QString&)>& resolveHost) {
  const bool join = mode == TLaunchMode::Join;
  const bool hosting = mode == TLaunchMode::ListenServer || mode == TLaunchMode::Dedicated;
  const bool networked = join || hosting;

  QString args = QStringLiteral("-user ") + s.Login;
  if (join) args += QStringLiteral(" -pwd ") + s.Password;
  if (s.UseMap && !join) args += QStringLiteral(" -map ") + s.Map;
  if (join) {
    const QString host = resolveHost ? resolveHost(target.Address) : target.Address;
    args += QStringLiteral(" -connect ") + host + QLatin1Char(' ') + target.Port;
  }
  if (mode == TLaunchMode::ListenServer) args += QStringLiteral(" -server");
  if (mode == TLaunchMode::Dedicated) args += QStringLiteral(" -dedicated");
  if (s.UseLocalPort && networked) args += QStringLiteral(" -localport ") + s.LocalPort;
  if (s.UseNetSpeed && networked) {
    args += QStringLiteral(" -netspeed ") + s.NetSpeedUp + QLatin1Char(' ') + s.NetSpeedDown;
  }
  if (s.UseMaxPlayers && hosting) args += QStringLiteral(" -maxplayers ") + s.MaxPlayers;
  if (s.NetLog && networked) args += QStringLiteral(" -netlog");
  if (s.Window) args += QStringLiteral(" -window");
  if (s.NoVSync) args += QStringLiteral(" -novsync");
  if (s.NoSound) args += QStringLiteral(" -nosound");
  return args;
}

QStringList SplitArguments(const QString& arguments) {
  // Like a Windows command line, any blank or control character separates
  // (a value typed with a TAB must not glue two options together).
  QStringList parts;
  QString current;
  for (const QChar c : arguments) {
    if (c.unicode() <= u' ') {
      if (!current.isEmpty()) parts.append(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) parts.append(current);
  return parts;
}
