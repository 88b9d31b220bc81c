// The real dialogs and process start behind TFrontendServices.
#include "frontend/FrontendServices.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "frontend/Latin1Validator.h"

std::optional<QString> TQtFrontendServices::InputBox(QWidget* parent, const QString& caption,
                                                     const QString& prompt, const QString& proposal,
                                                     bool masked) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(proposal);
  dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  // The dialog's own line edit, found as a child, gets the style and the validator; the validator
  // is parented to the field, which owns and deletes it.
  if (auto* field = dialog.findChild<QLineEdit*>()) {
    if (masked) field->setStyleSheet(QString::fromLatin1(kMaskedFieldStyle));
    // What is typed here ends up in 8-bit files and datagrams.
    field->setValidator(new TLatin1Validator(field));
  }
  // Runs modally; Cancel or closing gives nullopt, while an accepted empty text still comes back
  // as an empty string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

void TQtFrontendServices::ShowMessage(QWidget* parent, const QString& text) {
  // The application's name is the title of both message boxes.
  QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

void TQtFrontendServices::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

void TQtFrontendServices::StartProgram(const TGameStart& start, TGameFailure onFailure) {
  // starter_ keeps watching a started game after this returns, so onFailure may run later, from
  // its timer.
  starter_.Start(start, std::move(onFailure));
}
