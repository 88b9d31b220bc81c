// The launcher window's four ways of starting the game, the join's password
// prompt and its server lookup.
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>

#include "frontend/LauncherWindow.h"
#include "net/vrxDNSResolve.h"

// Settings are read afresh at each launch, so a join begun after a lookup uses what the window
// holds at that moment.
void TForm1::Launch(TLaunchMode mode, const TJoinTarget& target) {
  const TFrontendSettings settings = CurrentSettings();
  const TLaunchArguments launch = BuildArguments(mode, settings, target);
  if (!launch.Refusal.isEmpty()) {
    environment_.Services->ShowMessage(this, launch.Refusal);
    return;
  }
  TGameStart start;
  // The executable and the working folder both come from ProgramDir.
  start.Program = environment_.ProgramDir + QLatin1Char('/') + QLatin1String(kGameFileName);
  start.Arguments = launch.Arguments;
  start.WorkingFolder = environment_.ProgramDir;
  // Only a join passes the password, and never among the arguments.
  if (mode == TLaunchMode::Join) start.Password = settings.Password;
  // The failure report may arrive after the window is gone; QPointer makes it do nothing then.
  QPointer<TForm1> self(this);
  environment_.Services->StartProgram(start, [self](const QString& text) {
    if (self) self->OnGameFailure(text);
  });
}

void TForm1::OnGameFailure(const QString& text) {
  environment_.Services->ShowError(this, text);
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

// A double click on the server list joins just as the menu item does.
void TForm1::StringGrid1DblClick() {
  Join1Click();
}

void TForm1::Join1Click() {
  const int row = SelectedRow();
  // With no row selected both cells are empty, which leads to the message below.
  const TJoinTarget typed{row >= 0 ? Cell(row, kAddressColumn).trimmed() : QString(),
                          row >= 0 ? Cell(row, kPortColumn) : QString()};
  if (typed.Address.isEmpty()) {
    environment_.Services->ShowMessage(this, QStringLiteral("Select a server to join first."));
    return;
  }
  // Refused before anyone is asked for a password or a name is looked up.
  const TLaunchArguments check = BuildArguments(TLaunchMode::Join, CurrentSettings(), typed);
  if (!check.Refusal.isEmpty()) {
    environment_.Services->ShowMessage(this, check.Refusal);
    return;
  }
  // An empty password field prompts once with a masked box; a cancelled box yields an empty text,
  // refused just after.
  if (MaskEdit1->text().isEmpty()) {
    MaskEdit1->setText(environment_.Services
                           ->InputBox(this, QStringLiteral("You HAVE TO ENTER a pwd!!!"),
                                      QStringLiteral("Enter Password now:"), QString(), true)
                           .value_or(QString()));
  }
  if (MaskEdit1->text().isEmpty()) {
    environment_.Services->ShowMessage(this, QStringLiteral("Sorry! No password, No join :P"));
    return;
  }
  // A dotted-quad address needs no lookup and launches at once.
  if (const std::optional<quint32> quad = DottedQuad(typed.Address)) {
    return Launch(TLaunchMode::Join, typed);
  }
  // The game gets the address, so a name is looked up here, without blocking the window.
  QPointer<TForm1> self(this);
  // Checked again inside, since the window may close while the lookup runs; typed is copied so the
  // error names what was typed and the port cell travels unchanged.
  environment_.LookupHost(typed.Address, this, [self, typed](std::optional<quint32> address) {
    if (!self) return;
    if (!address) {
      self->environment_.Services->ShowError(
          self, QStringLiteral("%1: %2").arg(
                    typed.Address,
                    QString::fromLatin1(kResolveFailureText.data(), kResolveFailureText.size())));
      return;
    }
    // The game receives the found address as dotted text, with the port cell as typed.
    self->Launch(TLaunchMode::Join, {QHostAddress(*address).toString(), typed.Port});
  });
}
