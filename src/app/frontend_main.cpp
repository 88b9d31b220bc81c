// Entry of the launcher: one window, its files in the user's settings folder,
// the game beside the launcher.
#include <QApplication>
#include <memory>

#include "frontend/LauncherWindow.h"
#include "frontend/SettingsFolder.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TFrontendEnvironment environment;
  environment.ProgramDir = QCoreApplication::applicationDirPath();
  environment.SettingsDir = DefaultSettingsFolder();
  environment.Services = std::make_shared<TQtFrontendServices>();
  TForm1 form(std::move(environment));
  form.show();
  return app.exec();
}
