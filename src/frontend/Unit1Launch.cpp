// The launcher window's four ways of starting the game, the join's password
// prompt, and the host resolution the join and the queries share.
#include "frontend/Unit1.h"

#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>

QString TForm1::ResolveHost(const QString& host) const {
  // Host texts are 8-bit, as in the list file.
  const std::string resolved =
      ::ResolveHost(host.toLatin1().toStdString(), environment_.LookupName);
  return QString::fromLatin1(resolved.data(), static_cast<qsizetype>(resolved.size()));
}

QString TForm1::BuildArguments(TLaunchMode mode) const {
  // The grid always has a current row; before the first click it is the first server.
  const int row = std::max(0, StringGrid1->currentRow()) + 1;
  const TJoinTarget target{Cell(0, row), Cell(1, row)};
  return ::BuildArguments(mode, CurrentSettings(), target,
                          [this](const QString& host) { return ResolveHost(host); });
}

void TForm1::Launch(TLaunchMode mode) {
  const QString arguments = BuildArguments(mode);
  environment_.Services->StartProgram(FilePath(kGameFileName), SplitArguments(arguments),
                                      environment_.FrontendDir);
}

void TForm1::StartGame1Click() {
  Launch(TLaunchMode::Offline);
}

void TForm1::Start1Click() {
  Launch(TLaunchMode::ListenServer);
}

void TForm1::StartDedicated1Click() {
  Launch(TLaunchMode::Dedicated);
}

void TForm1::StringGrid1DblClick() {
  Join1Click();
}

void TForm1::Join1Click() {
  if (MaskEdit1->text().isEmpty()) {
    MaskEdit1->setText(
        environment_.Services->InputBox(this, QStringLiteral("You HAVE TO ENTER a pwd!!!"),
                                        QStringLiteral("Enter Password now:"), QString(), true));
  }
  if (!MaskEdit1->text().isEmpty()) {
    Launch(TLaunchMode::Join);
  } else {
    environment_.Services->ShowMessage(this, QStringLiteral("Sorry! No password, No join :P"));
  }
}
