// Starting the game as an independent process, with the password in its
// environment, and noticing when it cannot start or ends at once with an error.
#pragma once

#include <sys/types.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QTimer;

struct TGameStart {
  QString Program;
  QStringList Arguments;  // each one reaches the game whole, never split or joined
  QString WorkingFolder;
  // Handed over in the game's environment, never on its command line; empty
  // removes the variable from the environment the game inherits.
  QString Password;
};

// Reason the game could not run, for the player.
using TGameFailure = std::function<void(const QString&)>;

// A game that ends within this time after its start, with an error, is reported.
inline constexpr int kEarlyExitWindowMs = 4000;

// Starts games and watches each for kEarlyExitWindowMs; games keep running
// after the launcher ends. Exited games are reaped so none lingers as a zombie.
class TGameProcessStarter : public QObject {
 public:
  explicit TGameProcessStarter(QObject* parent = nullptr);
  ~TGameProcessStarter() override;

  // Calls onFailure (on this thread, at once or later) with the reason when the
  // game cannot start or ends early with an error: the exit status and the
  // last line it wrote to its error output.
  void Start(const TGameStart& start, TGameFailure onFailure);

 private:
  struct Watched {
    pid_t Pid = 0;
    int ErrorFile = -1;  // the game's error output, read for its last line
    qint64 StartedMs = 0;
    TGameFailure OnFailure;
  };
  void Poll();
  // Empty when status is a plain, successful end.
  static QString FailureText(const Watched& game, int status);

  QTimer* timer_;
  std::vector<Watched> watched_;
  std::vector<pid_t> running_;  // past their window; reaped when they end
};

// The last non-empty line among the final bytes of an error output, without
// its line ending; empty when there is none.
QString LastErrorLine(const QByteArray& tail);
