// Where the launcher keeps its files, how it takes them over from an older
// install, saving on every change, failed saves, the window's layout, and
// text that the 8-bit files cannot hold.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "FrontendTestSupport.h"
#include "frontend/LauncherWindow.h"
#include "frontend/SettingsFolder.h"

namespace {

using frontend_test::FormFixture;
using frontend_test::GridText;

TEST(FrontendSettingsFolderTest, FolderFollowsXdgConfigHome) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  const struct {
    const char* value;  // null: unset
    QString expected;
  } cases[] = {
      {"/tmp/cfg", QStringLiteral("/tmp/cfg/brassmoor")},
      {nullptr, QDir::homePath() + QStringLiteral("/.config/brassmoor")},
      {"", QDir::homePath() + QStringLiteral("/.config/brassmoor")},
      {"relative/cfg", QDir::homePath() + QStringLiteral("/.config/brassmoor")},
  };
  for (const auto& c : cases) {
    if (c.value) {
      qputenv("XDG_CONFIG_HOME", c.value);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(DefaultSettingsFolder(), c.expected) << (c.value ? c.value : "(unset)");
  }
  qputenv("XDG_CONFIG_HOME", saved);
}

TEST(FrontendSettingsFolderTest, FilesBesideTheProgramAreTakenOverOnce) {
  FormFixture f(false);
  QDir(f.SettingsDir()).removeRecursively();  // a first start: no folder yet
  const auto writeBeside = [&](const char* name, const QByteArray& bytes) {
    QFile file(f.ProgramDir() + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  writeBeside("Servers.ini", "old.test\t1910\r\n");
  writeBeside("Options.ini", "LOGIN=Old\r\n");
  f.Create();
  EXPECT_EQ(f.form->ServerEntries(), (QList<TServerEntry>{{"old.test", "1910"}}));
  EXPECT_EQ(f.form->CurrentSettings().Login, QStringLiteral("Old"));
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray("old.test\t1910\r\n"));
  // From now on the settings folder is what counts; the old files are left alone.
  f.form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("New"));
  f.form->FlushSettings();
  writeBeside("Options.ini", "LOGIN=Older\r\n");
  f.form.reset();
  f.Create();
  EXPECT_EQ(f.form->CurrentSettings().Login, QStringLiteral("New"));
}

TEST(FrontendSettingsSaveTest, FailedSaveIsShownOnceAndClearedByALaterSave) {
  FormFixture f;
  // A folder where the file should be: the replace cannot succeed, even as root.
  ASSERT_TRUE(QDir().mkpath(f.Path("Options.ini")));
  auto* box = f.form->findChild<QCheckBox*>(QStringLiteral("CheckBox6"));
  box->setChecked(true);
  f.form->FlushSettings();
  EXPECT_TRUE(f.form->SaveProblem().contains(f.Path("Options.ini")))
      << f.form->SaveProblem().toStdString();
  ASSERT_EQ(f.services->errors.size(), 1u);
  EXPECT_TRUE(f.services->errors[0].startsWith(QStringLiteral("Settings could not be saved.")));
  auto* label = f.form->findChild<QLabel*>(QStringLiteral("SaveStatus"));
  EXPECT_EQ(label->text(), QStringLiteral("Settings not saved"));
  // Further failures do not pile up dialogs.
  box->setChecked(false);
  f.form->FlushSettings();
  EXPECT_EQ(f.services->errors.size(), 1u);
  // Once the obstacle is gone, the next change saves and the notice goes.
  ASSERT_TRUE(QDir(f.Path("Options.ini")).removeRecursively());
  box->setChecked(true);
  f.form->FlushSettings();
  EXPECT_EQ(f.form->SaveProblem(), QString());
  EXPECT_EQ(label->text(), QString());
  EXPECT_TRUE(f.ReadFile("Options.ini").contains("WINDOW=TRUE"));
}

TEST(FrontendSettingsSaveTest, WindowSizeAndColumnWidthsAreRemembered) {
  FormFixture f;
  f.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
  f.form->resize(700, 650);
  auto* grid = f.form->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  grid->setColumnWidth(0, 250);
  grid->setColumnWidth(3, 140);
  f.form->close();
  f.form.reset();
  f.Create();
  f.form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
  EXPECT_EQ(f.form->size(), QSize(700, 650));
  grid = f.form->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
  EXPECT_EQ(grid->columnWidth(0), 250);
  EXPECT_EQ(grid->columnWidth(3), 140);
}

// Types text the way a keyboard does, one key event per character (QTest's
// key helpers know ASCII only).
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

TEST(FrontendSettingsTextTest, TextOutsideLatin1IsRefusedWhereItIsTyped) {
  FormFixture f;
  TForm1& form = *f.form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const char* name : {"Edit1", "MaskEdit1", "Edit6"}) {
    auto* field = form.findChild<QLineEdit*>(QLatin1String(name));
    field->clear();
    field->setFocus();
    Type(field, QStringLiteral("Łukasz"));
    // Everything but the refused letter arrives.
    EXPECT_EQ(field->text(), QStringLiteral("ukasz")) << name;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.services->messages.size() == 3; }, 5000));
  EXPECT_TRUE(f.services->messages[0].startsWith(QStringLiteral("\"Ł\" cannot be used here")));
  // Latin-1 letters beyond ASCII are fine and are saved as single bytes.
  auto* login = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
  login->clear();
  Type(login, QStringLiteral("Jürgen"));
  // Pasted text is checked the same way.
  login->insert(QStringLiteral(" Łódź"));
  EXPECT_EQ(login->text(), QStringLiteral("Jürgen"));
  form.FlushSettings();
  EXPECT_TRUE(f.ReadFile("Options.ini").contains("LOGIN=J\xFCrgen\r\n"));
}

}  // namespace
