// Where the launcher keeps its files: the user's configuration folder, filled
// on first start from files an older install left beside the executable.
#pragma once

#include <QString>
#include <QStringList>

inline constexpr char kServersFileName[] = "Servers.ini";
inline constexpr char kOptionsFileName[] = "Options.ini";
// Window size and column widths; QSettings' INI format.
inline constexpr char kWindowFileName[] = "Window.ini";

// $XDG_CONFIG_HOME/brassmoor when that variable holds an absolute path, else
// ~/.config/brassmoor.
QString DefaultSettingsFolder();

// Creates folder when needed and copies each of the launcher's files that is
// missing there from oldFolder. The names of the files copied; an error text
// in *error when the folder cannot be made or a copy fails.
QStringList TakeOverSettings(const QString& folder, const QString& oldFolder, QString* error);
