// The real dialogs and process start behind TFrontendServices.
#include "frontend/FrontendServices.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

QString TQtFrontendServices::InputBox(QWidget* parent, const QString& caption,
                                      const QString& prompt, const QString& proposal, bool masked) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(proposal);
  dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
  if (masked) {
    if (auto* field = dialog.findChild<QLineEdit*>()) {
      field->setStyleSheet(QString::fromLatin1(kMaskedFieldStyle));
    }
  }
  if (dialog.exec() != QDialog::Accepted) return proposal;
  return dialog.textValue();
}

void TQtFrontendServices::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

void TQtFrontendServices::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

void TQtFrontendServices::StartProgram(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder) {
  QProcess::startDetached(program, arguments, workingFolder);
}
