// Entry of the launcher: one window, settings beside the executable, names
// looked up through the chosen DNS server.
#include <QApplication>
#include <memory>

#include "frontend/DnsQuery.h"
#include "frontend/DnsServer.h"
#include "frontend/Unit1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TFrontendEnvironment environment;
  environment.FrontendDir = QCoreApplication::applicationDirPath();
  environment.LookupName = MakeDnsHostLookup(DefaultDnsServer());
  environment.Services = std::make_shared<TQtFrontendServices>();
  TForm1 form(std::move(environment));
  form.show();
  return app.exec();
}
