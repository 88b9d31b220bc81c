// Line splitting and whole-file reads and writes for the launcher's settings files.
#include "frontend/TextLines.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Far beyond any real settings file; the rest of a bigger file is ignored.
constexpr qint64 kMaxSettingsFileBytes = 16 * 1024 * 1024;

}  // namespace

// Example: "a\r\nb\n\rc" gives "a", "b", "", "c", because "\n\r" is two line endings.
QStringList SplitTextLines(const QByteArray& bytes) {
  QStringList lines;
  qsizetype start = 0;
  qsizetype i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.append(QString::fromLatin1(bytes.constData() + start, i - start));
    ++i;
    // CR LF counts as one ending, and a CR alone counts as one too.
    if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
    start = i;
  }
  // A last line without an ending still counts.
  if (start < bytes.size()) {
    lines.append(QString::fromLatin1(bytes.constData() + start, bytes.size() - start));
  }
  return lines;
}

QByteArray JoinTextLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    // toLatin1 turns any character beyond Latin-1 into "?", which is why the window refuses such
    // text before it is stored.
    bytes += line.toLatin1();
    bytes += "\r\n";
  }
  return bytes;
}

std::optional<QByteArray> ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Only the first 16 MiB are read.
  return file.read(kMaxSettingsFileBytes);
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error) {
  QSaveFile file(path);
  const auto fail = [&] {
    if (error != nullptr) *error = file.errorString();
    return false;
  };
  if (!file.open(QIODevice::WriteOnly)) return fail();
  if (file.write(bytes) != bytes.size()) {
    const bool failed = fail();
    // The reason is taken before cancelWriting, which leaves the old file as it was.
    file.cancelWriting();
    return failed;
  }
  // A failed commit also leaves the old file in place.
  if (!file.commit()) return fail();
  return true;
}
