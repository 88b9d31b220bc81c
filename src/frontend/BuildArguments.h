// The command line the launcher hands to the game for each way of starting it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "frontend/FrontendSettings.h"

enum class TLaunchMode { Offline = 1, Join = 2, ListenServer = 3, Dedicated = 4 };

// The server a join connects to: the address cell (resolved only for a join)
// and the port cell, as typed.
struct TJoinTarget {
  QString Address;
  QString Port;
};

// "-user " + login, then the options that belong to mode, values inserted as
// typed without quoting.
QString BuildArguments(TLaunchMode mode, const TFrontendSettings& settings,
                       const TJoinTarget& target,
                       const std::function<QString(const QString&)>& resolveHost);

// The argument string cut at spaces (and other blanks) the way a command line
// is; runs of them give no empty arguments.
QStringList SplitArguments(const QString& arguments);
