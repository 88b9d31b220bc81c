// The launcher's player and game options as plain values, with the defaults the
// window starts with when there is no "Options.ini".
#pragma once

#include <QString>

struct TFrontendSettings {
  QString Login = QStringLiteral("Freshmeat");
  QString Password;  // never stored
  bool UseLocalPort = false;
  QString LocalPort = QStringLiteral("1910");
  bool UseNetSpeed = false;
  QString NetSpeedUp = QStringLiteral("4096");
  QString NetSpeedDown = QStringLiteral("131072");
  bool UseMaxPlayers = false;
  QString MaxPlayers = QStringLiteral("16");
  bool UseMap = true;
  QString Map = QStringLiteral("Save2");
  bool NoVSync = false;
  bool NetLog = false;
  bool Window = false;
  bool NoSound = false;

  bool operator==(const TFrontendSettings&) const = default;
};
