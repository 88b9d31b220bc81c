// What the launcher window asks of the desktop: modal dialogs and starting the
// game. Tests replace these with scripted answers.
#pragma once

#include <QString>
#include <optional>

#include "frontend/GameProcess.h"

class QWidget;

class TFrontendServices {
 public:
  virtual ~TFrontendServices() = default;
  // A one-line input dialog showing proposal; nullopt when it is cancelled.
  // masked shows "*" for every typed character.
  virtual std::optional<QString> InputBox(QWidget* parent, const QString& caption,
                                          const QString& prompt, const QString& proposal,
                                          bool masked) = 0;
  // A plain message with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // An error that ended what the user asked for.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // Starts the game; onFailure hears why when it cannot start or ends at once
  // with an error.
  virtual void StartProgram(const TGameStart& start, TGameFailure onFailure) = 0;
};

// Qt's dialogs and a real game process.
class TQtFrontendServices final : public TFrontendServices {
 public:
  std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& proposal, bool masked) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void StartProgram(const TGameStart& start, TGameFailure onFailure) override;

 private:
  TGameProcessStarter starter_;
};

// Password fields show "*" for each character, whatever the widget style.
inline constexpr char kMaskedFieldStyle[] = "lineedit-password-character: 42";
