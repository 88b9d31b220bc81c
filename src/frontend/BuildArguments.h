// The argument list the launcher hands to the game for each way of starting
// it, and the checks a start must pass first.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "frontend/FrontendSettings.h"

enum class TLaunchMode { Offline = 1, Join = 2, ListenServer = 3, Dedicated = 4 };

// The server a join connects to: the address (already resolved for the game)
// and the port cell as typed.
struct TJoinTarget {
  QString Address;
  QString Port;
};

// The arguments, or the reason no game may start.
struct TLaunchArguments {
  QStringList Arguments;
  QString Refusal;  // empty when Arguments may be used
};

// A port cell or field: decimal digits only (blanks around them allowed), 1 to 65535.
std::optional<quint16> ParsePort(const QString& text);

// "-user" and the login, then the options that belong to mode, each value one
// argument exactly as typed. The password is never among them. Refused when
// the login is blank, a join's port is not a port, or a checked option's value
// is not one the game takes.
TLaunchArguments BuildArguments(TLaunchMode mode, const TFrontendSettings& settings,
                                const TJoinTarget& target);
