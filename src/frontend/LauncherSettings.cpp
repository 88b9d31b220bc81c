// The launcher's files: read when the window opens, written a moment after
// every change by a background writer, each replaced atomically; a failed
// write is shown until a later one succeeds.
#include <QCoreApplication>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>

#include "frontend/LauncherWindow.h"
#include "frontend/OptionsIni.h"
#include "frontend/SettingsFolder.h"
#include "frontend/TextLines.h"

namespace {

constexpr char kGeometryKey[] = "geometry";
constexpr char kColumnsKey[] = "columns";

// Replaces path with bytes; the reason when that fails.
QString WriteFile(const QString& path, const QByteArray& bytes) {
  QString error;
  if (ReplaceFile(path, bytes, &error)) return {};
  return QStringLiteral("%1: %2").arg(path, error);
}

}  // namespace

QString TForm1::SettingsPath(const char* name) const {
  return environment_.SettingsDir + QLatin1Char('/') + QLatin1String(name);
}

void TForm1::LoadSettings() {
  loading_ = true;
  QString problem;
  TakeOverSettings(environment_.SettingsDir, environment_.ProgramDir, &problem);

  savedServers_ = ReadSmallFile(SettingsPath(kServersFileName));
  if (savedServers_) {
    for (const TServerEntry& entry : ReadServersIni(*savedServers_)) {
      AppendRow(entry.Address, entry.Port, false);
    }
  }
  // An empty list still leaves one row to type a server into.
  if (StringGrid1->rowCount() == 0) AppendRow(QString(), QString(), false);
  StringGrid1->setCurrentCell(0, 0);

  savedOptions_ = ReadSmallFile(SettingsPath(kOptionsFileName));
  if (savedOptions_) {
    TFrontendSettings settings = ReadOptionsIni(*savedOptions_);
    settings.Password = MaskEdit1->text();
    ApplySettings(settings);
  }
  RestoreWindowLayout();
  loading_ = false;
  if (!problem.isEmpty()) OnSaveDone(problem);
}

void TForm1::RestoreWindowLayout() {
  const QSettings layout(SettingsPath(kWindowFileName), QSettings::IniFormat);
  const QByteArray geometry = layout.value(QLatin1String(kGeometryKey)).toByteArray();
  const QByteArray columns = layout.value(QLatin1String(kColumnsKey)).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  if (!columns.isEmpty()) StringGrid1->horizontalHeader()->restoreState(columns);
  savedLayout_ = WindowLayout();
}

QByteArray TForm1::WindowLayout() const {
  QByteArray layout;
  QDataStream out(&layout, QIODevice::WriteOnly);
  out << saveGeometry() << StringGrid1->horizontalHeader()->saveState();
  return layout;
}

void TForm1::SaveWindowLayout() {
  const QByteArray layout = WindowLayout();
  if (savedLayout_ == layout) return;
  savedLayout_ = layout;
  const QString path = SettingsPath(kWindowFileName);
  const QByteArray geometry = saveGeometry();
  const QByteArray columns = StringGrid1->horizontalHeader()->saveState();
  saveThread_->start([this, path, geometry, columns] {
    QSettings file(path, QSettings::IniFormat);
    file.setValue(QLatin1String(kGeometryKey), geometry);
    file.setValue(QLatin1String(kColumnsKey), columns);
    file.sync();
    if (file.status() == QSettings::NoError) return;
    // Only the settings files' writer clears a problem; this one just adds to it.
    const QString problem = QStringLiteral("%1: cannot be written").arg(path);
    QMetaObject::invokeMethod(
        this, [this, problem] { OnSaveDone(problem); }, Qt::QueuedConnection);
  });
}

void TForm1::ScheduleSave() {
  if (!loading_) saveTimer_->start();
}

void TForm1::SaveNow() {
  saveTimer_->stop();
  if (loading_) return;
  const QByteArray servers = WriteServersIni(ServerEntries());
  const QByteArray options = WriteOptionsIni(CurrentSettings());
  std::vector<std::pair<QString, QByteArray>> writes;
  if (savedServers_ != servers) writes.emplace_back(SettingsPath(kServersFileName), servers);
  if (savedOptions_ != options) writes.emplace_back(SettingsPath(kOptionsFileName), options);
  savedServers_ = servers;
  savedOptions_ = options;
  if (!writes.empty()) {
    saveThread_->start([this, writes = std::move(writes)] {
      QString problem;
      for (const auto& [path, bytes] : writes) {
        const QString failure = WriteFile(path, bytes);
        if (!failure.isEmpty()) problem = failure;
      }
      QMetaObject::invokeMethod(
          this, [this, problem] { OnSaveDone(problem); }, Qt::QueuedConnection);
    });
  }
  SaveWindowLayout();
}

void TForm1::FlushSettings() {
  SaveNow();
  saveThread_->waitForDone();
  // Deliver the writer's reports now, so a failure is known before this returns.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TForm1::OnSaveDone(const QString& problem) {
  if (problem.isEmpty()) {
    if (saveProblem_.isEmpty()) return;
    saveProblem_.clear();
    saveProblemShown_ = false;
    saveLabel_->clear();
    return;
  }
  saveProblem_ = problem;
  // Unknown contents now: the next change writes every file again.
  savedServers_.reset();
  savedOptions_.reset();
  savedLayout_.reset();
  saveLabel_->setText(QStringLiteral("Settings not saved"));
  saveLabel_->setToolTip(problem);
  // Once per run of failures, not for every keystroke after it.
  if (saveProblemShown_) return;
  saveProblemShown_ = true;
  environment_.Services->ShowError(this,
                                   QStringLiteral("Settings could not be saved.\n") + problem);
}

QString TForm1::SaveProblem() const {
  return saveProblem_;
}
