// The settings folder and the one-time move from beside the executable.
#include "frontend/SettingsFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString DefaultSettingsFolder() {
  // A base-directory value that is unset or relative is ignored, and ~/.config is used instead.
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The base directory rules ignore relative paths.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return base + QStringLiteral("/brassmoor");
}

QStringList TakeOverSettings(const QString& folder, const QString& oldFolder, QString* error) {
  QStringList copied;
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("Cannot create the settings folder %1").arg(folder);
    return copied;
  }
  // When there is no old folder, or it is the new folder itself, there is nothing to copy.
  if (oldFolder.isEmpty() || QFileInfo(oldFolder) == QFileInfo(folder)) return copied;
  for (const char* name : {kServersFileName, kOptionsFileName}) {
    const QString target = folder + QLatin1Char('/') + QLatin1String(name);
    const QString source = oldFolder + QLatin1Char('/') + QLatin1String(name);
    // An existing target is never overwritten, so each file is copied at most once; later starts
    // find it already in place.
    if (QFileInfo::exists(target) || !QFileInfo(source).isFile()) continue;
    QFile file(source);
    // A failed copy records its error and the next file is still tried. Only the last error is
    // kept.
    if (file.copy(target)) {
      copied.append(QLatin1String(name));
    } else {
      *error = QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, file.errorString());
    }
  }
  return copied;
}
