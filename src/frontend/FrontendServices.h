// What the launcher window asks of the desktop: modal dialogs and starting the
// game. Tests replace these with scripted answers.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class TFrontendServices {
 public:
  virtual ~TFrontendServices() = default;
  // A one-line input dialog; cancelling yields the proposal. masked shows "*"
  // for every typed character.
  virtual QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                           const QString& proposal, bool masked) = 0;
  // A plain message with an OK button.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // An error that ended what the user asked for.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // Starts program detached; a failure to start is not reported.
  virtual void StartProgram(const QString& program, const QStringList& arguments,
                            const QString& workingFolder) = 0;
};

// Qt's dialogs and QProcess::startDetached.
class TQtFrontendServices final : public TFrontendServices {
 public:
  QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                   const QString& proposal, bool masked) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void StartProgram(const QString& program, const QStringList& arguments,
                    const QString& workingFolder) override;
};

// Password fields show "*" for each character, whatever the widget style.
inline constexpr char kMaskedFieldStyle[] = "lineedit-password-character: 42";
