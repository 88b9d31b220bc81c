// Starting a fake game that records what it was given: the argument list
// arrives whole, the password only in the environment, crafted cells and a
// blank login are refused, and a game that cannot run is reported.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "FrontendTestSupport.h"
#include "frontend/LauncherWindow.h"

namespace {

using frontend_test::FormFixture;

// A game that writes its arguments (one per NUL-ended record), the password
// variable (or "<unset>") and its working folder, then runs body.
void WriteFakeGame(const FormFixture& f, const QByteArray& body = {}) {
  // The script writes its records relative to its working folder. The check of folder.txt shows
  // that this is the program folder.
  QFile game(f.ProgramDir() + QStringLiteral("/game"));
  ASSERT_TRUE(game.open(QIODevice::WriteOnly));
  // NUL-ended records keep blanks, tabs and newlines inside arguments intact. ${VAR-<unset>} tells
  // an unset variable apart from an empty one. The process's cmdline shows whether the password
  // reached the command line.
  game.write(
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > args.bin\n"
      "printf '%s' \"${BRASSMOOR_PASSWORD-<unset>}\" > password.txt\n"
      "pwd > folder.txt\n"
      "tr '\\0' '\\n' < /proc/$$/cmdline > cmdline.txt\n" +
      body);
  game.close();
  // Owner read, write and execute are enough for the launcher running as the same user to start
  // the script.
  ASSERT_TRUE(game.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner));
}

QByteArray ReadProgramFile(const FormFixture& f, const char* name) {
  QFile file(f.ProgramDir() + QLatin1Char('/') + QLatin1String(name));
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// Splitting on NUL leaves an empty item after the last record, which is removed. A missing file
// gives "<missing>" with no NUL, so its one item is removed and the list is empty.
QStringList RecordedArguments(const FormFixture& f) {
  QStringList args;
  for (const QByteArray& arg : ReadProgramFile(f, "args.bin").split('\0')) {
    args.append(QString::fromLocal8Bit(arg));
  }
  args.removeLast();  // after the last NUL
  return args;
}

// folder.txt is written after args.bin and password.txt, so its presence means those two are
// complete.
bool WaitForGame(const FormFixture& f) {
  return QTest::qWaitFor([&] { return QFile::exists(f.ProgramDir() + "/folder.txt"); }, 10000);
}

template <typename T>
T* Child(TForm1& form, const char* name) {
  return form.findChild<T*>(QLatin1String(name));
}

TEST(FrontendGameStartTest, PasswordWithBlanksArrivesWholeInTheEnvironmentOnly) {
  FormFixture f(false);
  f.services->realStarts = true;
  WriteFakeGame(f);
  // The blanks around the port must be trimmed, since the expected arguments carry "2000".
  f.WriteFile("Servers.ini", "127.0.0.1\t 2000 \r\n");
  f.Create();
  TForm1& form = *f.form;
  const QString password = QStringLiteral("pass word  with\tblanks");
  Child<QLineEdit>(form, "MaskEdit1")->setText(password);
  Child<QLineEdit>(form, "Edit1")->setText(QStringLiteral("John Doe"));
  Child<QCheckBox>(form, "CheckBox2")->setChecked(true);
  Child<QLineEdit>(form, "Edit2")->setText(QStringLiteral("1911"));
  form.Join1Click();
  ASSERT_TRUE(WaitForGame(f));
  // -localport comes from Edit2 because CheckBox2 is checked. No password appears among the
  // arguments.
  EXPECT_EQ(RecordedArguments(f), (QStringList{"-user", "John Doe", "-connect", "127.0.0.1", "2000",
                                               "-localport", "1911"}));
  EXPECT_EQ(ReadProgramFile(f, "password.txt"), password.toLocal8Bit());
  EXPECT_FALSE(ReadProgramFile(f, "cmdline.txt").contains("pass word"));
  EXPECT_FALSE(ReadProgramFile(f, "args.bin").contains("-pwd"));
  EXPECT_EQ(ReadProgramFile(f, "folder.txt").trimmed(), QFile::encodeName(f.ProgramDir()));
  // Waits so that any late error or message from the start would have arrived before the checks.
  QTest::qWait(200);
  EXPECT_TRUE(f.services->errors.empty());
  EXPECT_TRUE(f.services->messages.empty());
}

TEST(FrontendGameStartTest, OtherStartsRemoveAnInheritedPasswordVariable) {
  FormFixture f(false);
  f.services->realStarts = true;
  WriteFakeGame(f);
  f.Create();
  // Set after Create but before the start, so the launcher's own environment carries the variable
  // the game would inherit.
  qputenv("BRASSMOOR_PASSWORD", "leaked");
  f.form->StartGame1Click();
  const bool started = WaitForGame(f);
  // Unset before the ASSERT, so a failure cannot leave the variable set for later tests.
  qunsetenv("BRASSMOOR_PASSWORD");
  ASSERT_TRUE(started);
  EXPECT_EQ(ReadProgramFile(f, "password.txt"), QByteArray("<unset>"));
  // With no settings files, the login and map are the launcher's defaults.
  EXPECT_EQ(RecordedArguments(f), (QStringList{"-user", "Freshmeat", "-map", "Save2"}));
}

TEST(FrontendGameStartTest, CraftedCellsAndBadSettingsStartNothing) {
  struct Case {
    const char* what;
    QByteArray servers;
    void (*change)(TForm1&);
    const char* message;
  };
  const auto none = [](TForm1&) {};
  const Case cases[] = {
      {"port cell carrying options", "127.0.0.1\t1910 -connect 127.0.0.1 23506\r\n", none,
       "The selected server's port \"1910 -connect 127.0.0.1 23506\" is not a port from 1 to "
       "65535."},
      {"port cell with -statedump", "127.0.0.1\t-statedump x\r\n", none,
       "The selected server's port \"-statedump x\" is not a port from 1 to 65535."},
      {"port 0", "127.0.0.1\t0\r\n", none,
       "The selected server's port \"0\" is not a port from 1 to 65535."},
      {"port 65536", "127.0.0.1\t65536\r\n", none,
       "The selected server's port \"65536\" is not a port from 1 to 65535."},
      {"empty login", "127.0.0.1\t1910\r\n",
       [](TForm1& form) { Child<QLineEdit>(form, "Edit1")->clear(); }, "Enter a login name first."},
      {"blank login", "127.0.0.1\t1910\r\n",
       [](TForm1& form) { Child<QLineEdit>(form, "Edit1")->setText("   "); },
       "Enter a login name first."},
      {"checked local port left empty", "127.0.0.1\t1910\r\n",
       [](TForm1& form) {
         Child<QCheckBox>(form, "CheckBox2")->setChecked(true);
         Child<QLineEdit>(form, "Edit2")->clear();
       },
       "-localport needs a port from 1 to 65535."},
      {"net speed that is no number", "127.0.0.1\t1910\r\n",
       [](TForm1& form) {
         Child<QCheckBox>(form, "CheckBox3")->setChecked(true);
         Child<QLineEdit>(form, "Edit4")->setText("-statedump");
       },
       "-netspeed needs two numbers of bytes per second."},
  };
  // Each case uses a fresh folder and window, so refusals and files from one case cannot affect
  // the next.
  for (const Case& c : cases) {
    FormFixture f(false);
    f.services->realStarts = true;
    WriteFakeGame(f);
    f.WriteFile("Servers.ini", c.servers);
    f.Create();
    // A password is given, so only the case's own change can be the reason for the refusal.
    Child<QLineEdit>(*f.form, "MaskEdit1")->setText(QStringLiteral("pw"));
    c.change(*f.form);
    f.form->Join1Click();
    // Exactly one message, the case's own, must be shown.
    EXPECT_EQ(f.services->messages, std::vector<QString>{QString::fromLatin1(c.message)}) << c.what;
    EXPECT_TRUE(f.services->starts.empty()) << c.what;
    // Refused before the password is asked for.
    EXPECT_TRUE(f.services->inputs.empty()) << c.what;
    // Gives a game that was started by mistake time to write args.bin before the file is checked.
    QTest::qWait(100);
    EXPECT_FALSE(QFile::exists(f.ProgramDir() + "/args.bin")) << c.what;
  }
}

TEST(FrontendGameStartTest, GameThatCannotRunOrEndsAtOnceIsReportedWithItsLastErrorLine) {
  struct Case {
    const char* what;
    QByteArray body;  // null: no game file at all
    const char* error;
  };
  // The failing script ends with an empty stderr line, so the reported line must be the last
  // non-blank one, not the blank one.
  const Case cases[] = {
      {"missing game", QByteArray(), "Cannot start "},
      {"game that fails at once",
       "echo 'No sound: none' >&2\necho 'Cannot open the game window: no display' >&2\n"
       "echo '' >&2\nexit 3\n",
       "The game ended at once (exit code 3).\nCannot open the game window: no display"},
      {"game killed at once", "kill -9 $$\n", "The game ended at once (signal 9)."},
  };
  for (const Case& c : cases) {
    FormFixture f(false);
    f.services->realStarts = true;
    // A null body writes no game file at all, which leads to the "Cannot start" error.
    if (!c.body.isNull()) WriteFakeGame(f, c.body);
    f.Create();
    f.form->Start1Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.services->errors.empty(); }, 10000)) << c.what;
    ASSERT_EQ(f.services->errors.size(), 1u) << c.what;
    EXPECT_TRUE(f.services->errors[0].startsWith(QLatin1String(c.error)))
        << c.what << ": " << f.services->errors[0].toStdString();
  }
  // A game that runs past the window is not reported, however it ends.
  FormFixture f(false);
  f.services->realStarts = true;
  // The game sleeps 6 seconds and then exits with 1; it must still not be reported.
  WriteFakeGame(f, "echo 'a warning' >&2\nsleep 6\nexit 1\n");
  f.Create();
  f.form->Start1Click();
  ASSERT_TRUE(WaitForGame(f));
  QTest::qWait(kEarlyExitWindowMs + 500);
  EXPECT_TRUE(f.services->errors.empty());
}

TEST(FrontendGameStartTest, LastErrorLineSkipsBlankLinesAndLineEndings) {
  // CR-LF endings are cut off and blank or whitespace-only lines are skipped, so "two" is the last
  // line that counts.
  EXPECT_EQ(LastErrorLine("one\r\ntwo\r\n\r\n  \n"), QStringLiteral("two"));
  EXPECT_EQ(LastErrorLine("only"), QStringLiteral("only"));
  // Empty input and input of newlines only both give an empty string.
  EXPECT_EQ(LastErrorLine(""), QString());
  EXPECT_EQ(LastErrorLine("\n\n"), QString());
}

}  // namespace
