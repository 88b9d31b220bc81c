// Reading and writing the launcher's small text files: 8-bit lines, any of
// CR LF, LF or CR ending a line.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The lines of an 8-bit text; a final line ending does not start another line.
QStringList SplitTextLines(const QByteArray& bytes);

// Lines joined with CR LF after each, as 8-bit text.
QByteArray JoinTextLines(const QStringList& lines);

// The file's bytes (at most a generous cap, so a runaway file cannot exhaust
// memory); nullopt when it does not exist or cannot be opened.
std::optional<QByteArray> ReadSmallFile(const QString& path);

// Replaces the file with bytes in one step (a reader sees the old file or the
// new one, never a part); false, with the reason in *error, when it cannot.
bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
