// The game is spawned directly (not through a shell) so every argument stays
// whole; its error output goes to an unlinked file the launcher can read.
#include "frontend/GameProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <string>

#include "shell/CommandLineU.h"

extern char** environ;

namespace {

// Polling runs every 50 ms while any start is inside its early-exit window; once only games past
// it remain, once a second is enough to reap them.
constexpr int kPollIntervalMs = 50;
constexpr int kReapIntervalMs = 1000;
// Enough for the last few lines of any error report.
constexpr qint64 kErrorTailBytes = 4096;

qint64 NowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}

// A file nobody else can open, for the game's error output.
int OpenErrorFile() {
  // mkostemp replaces the six X's with a unique name and opens it with O_CLOEXEC, so only the dup
  // below reaches the game.
  QByteArray pattern = QFile::encodeName(QDir::tempPath()) + "/brassmoor-game-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  // Unlinked at once, the file has no name left and disappears when the last descriptor on it is
  // closed.
  if (fd >= 0) unlink(pattern.constData());
  return fd;
}

QByteArray ReadTail(int fd) {
  if (fd < 0) return {};
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return {};
  // Only the last kErrorTailBytes are read: a 10000-byte file is read from offset 5904, a 100-byte
  // one from 0.
  const off_t from = size > kErrorTailBytes ? size - kErrorTailBytes : 0;
  QByteArray tail(static_cast<qsizetype>(size - from), '\0');
  const ssize_t n = pread(fd, tail.data(), static_cast<size_t>(tail.size()), from);
  // A failed or short pread shrinks the buffer to what was actually read.
  tail.truncate(n > 0 ? n : 0);
  return tail;
}

// This process's environment with the password variable replaced.
std::vector<std::string> GameEnvironment(const QString& password) {
  const std::string prefix = std::string(kPasswordVariable) + "=";
  std::vector<std::string> entries;
  // Every entry starting with the password variable's name and '=' is dropped, so the launcher's
  // own value never reaches the game.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(*entry);
  }
  if (!password.isEmpty()) entries.push_back(prefix + password.toLocal8Bit().toStdString());
  return entries;
}

// The pointers point into texts, so texts must stay alive and unchanged until posix_spawn has
// returned.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

QString LastErrorLine(const QByteArray& tail) {
  const QList<QByteArray> lines = tail.split('\n');
  // Searched from the end: for "a\nerror: x\n\n" the result is "error: x".
  for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
    const QByteArray text = line->trimmed();
    if (!text.isEmpty()) return QString::fromLocal8Bit(text);
  }
  return {};
}

TGameProcessStarter::TGameProcessStarter(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)) {
  connect(timer_, &QTimer::timeout, this, &TGameProcessStarter::Poll);
}

TGameProcessStarter::~TGameProcessStarter() {
  for (Watched& game : watched_) {
    if (game.ErrorFile >= 0) close(game.ErrorFile);
  }
}

void TGameProcessStarter::Start(const TGameStart& start, TGameFailure onFailure) {
  const QByteArray program = QFile::encodeName(start.Program);
  // argv[0] is the program path itself; each argument is converted to the local 8-bit encoding on
  // its own, so none is ever split.
  std::vector<std::string> argv{program.toStdString()};
  for (const QString& argument : start.Arguments)
    argv.push_back(argument.toLocal8Bit().toStdString());
  std::vector<std::string> environment = GameEnvironment(start.Password);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> environmentPointers = Pointers(environment);

  const int errorFile = OpenErrorFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy made onto stderr lacks close-on-exec, so the game writes there; without an error file
  // the game shares the launcher's stderr.
  if (errorFile >= 0) posix_spawn_file_actions_adddup2(&actions, errorFile, STDERR_FILENO);
  const QByteArray folder = QFile::encodeName(start.WorkingFolder);
  if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, hence strerror(failure).
  const int failure = posix_spawn(&pid, program.constData(), &actions, nullptr, argvPointers.data(),
                                  environmentPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    if (errorFile >= 0) close(errorFile);
    // A start that fails is reported before Start returns.
    onFailure(QStringLiteral("Cannot start %1: %2")
                  .arg(start.Program, QString::fromLocal8Bit(std::strerror(failure))));
    return;
  }
  // The error file descriptor now belongs to the watched entry and is closed by Poll or the
  // destructor.
  watched_.push_back({pid, errorFile, NowMs(), std::move(onFailure)});
  if (!timer_->isActive()) timer_->start(kPollIntervalMs);
}

QString TGameProcessStarter::FailureText(const Watched& game, int status) {
  QString how;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};  // a game that simply ended is no error
    how = QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
  } else {
    how = QStringLiteral("signal %1").arg(WTERMSIG(status));
  }
  QString text = QStringLiteral("The game ended at once (%1).").arg(how);
  const QString line = LastErrorLine(ReadTail(game.ErrorFile));
  if (!line.isEmpty()) text += QLatin1Char('\n') + line;
  return text;
}

void TGameProcessStarter::Poll() {
  const qint64 now = NowMs();
  std::vector<std::pair<TGameFailure, QString>> failures;
  // Taken out and cleared so that only the entries kept below are pushed back.
  std::vector<Watched> games = std::move(watched_);
  watched_.clear();
  for (Watched& game : games) {
    int status = 0;
    const pid_t done = waitpid(game.Pid, &status, WNOHANG);
    // Still running inside the early-exit window: watched again at the next tick.
    if (done == 0 && now - game.StartedMs < kEarlyExitWindowMs) {
      watched_.push_back(std::move(game));
      continue;
    }
    if (done == game.Pid) {
      QString text = FailureText(game, status);
      if (!text.isEmpty()) failures.emplace_back(std::move(game.OnFailure), std::move(text));
    } else if (done == 0) {
      running_.push_back(game.Pid);
    }
    if (game.ErrorFile >= 0) close(game.ErrorFile);
  }
  for (auto it = running_.begin(); it != running_.end();) {
    // 0 means still running; a reaped pid, or an error from waitpid, drops the entry.
    it = waitpid(*it, nullptr, WNOHANG) == 0 ? it + 1 : running_.erase(it);
  }
  if (watched_.empty() && running_.empty()) {
    timer_->stop();
  } else {
    timer_->setInterval(watched_.empty() ? kReapIntervalMs : kPollIntervalMs);
  }
  // Last, as a report may open a dialog whose event loop polls again.
  for (auto& [report, text] : failures) report(text);
}
