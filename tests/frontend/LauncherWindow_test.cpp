// The launcher window: its controls and menus, the two settings files and the
// ways of starting the game, with scripted dialogs.
#include "frontend/LauncherWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

#include "FrontendTestSupport.h"
#include "frontend/OptionsIni.h"

namespace {

using frontend_test::FormFixture;
using frontend_test::GridText;
using frontend_test::ServerRowCount;

// Looks up a descendant of the form by object name. A missing name records a non-fatal failure
// naming it and still returns null, so callers that use the result check it with ASSERT_NE first.
template <typename T>
T* Child(TForm1& form, const char* name) {
  T* child = form.findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The server list table, found by its object name.
QTableWidget* Grid(TForm1& form) {
  return Child<QTableWidget>(form, "StringGrid1");
}

// The menu's titles and items in order, separators as "-".
QStringList MenuLayout(TForm1& form) {
  QStringList layout;
  // Each top-level menu becomes "Title:" followed by its items, so one flat list checks both the
  // order and the grouping. `menu()` is used without a check, so every menu-bar action is expected
  // to carry a menu.
  for (QAction* menuAction : form.menuBar()->actions()) {
    layout.append(menuAction->text() + QLatin1Char(':'));
    for (QAction* item : menuAction->menu()->actions()) {
      layout.append(item->isSeparator() ? QStringLiteral("-") : item->text());
    }
  }
  return layout;
}

// Titles and item texts must match exactly, and the first match wins. With no match it adds a
// non-fatal failure naming both texts and returns null.
QAction* MenuItem(TForm1& form, const QString& menu, const QString& item) {
  for (QAction* menuAction : form.menuBar()->actions()) {
    if (menuAction->text() != menu) continue;
    for (QAction* action : menuAction->menu()->actions()) {
      if (action->text() == item) return action;
    }
  }
  ADD_FAILURE() << "no menu item " << menu.toStdString() << " / " << item.toStdString();
  return nullptr;
}

TEST(FrontendWindowTest, CaptionSizeMenusAndGroups) {
  FormFixture f;
  TForm1& form = *f.form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Brassmoor Frontend"));
  EXPECT_EQ(MenuLayout(form),
            (QStringList{"File:", "Add Server", "-", "Query All", "Find LAN Servers", "-",
                         "Delete Selected Servers", "Add LAN Servers to List", "-", "Exit",
                         "Offline:", "Start Game", "Client:", "Join selected Server",
                         "Server:", "Start Server", "Start Dedicated"}));
  // F5 is bound to the action itself, which is what lets F5 refresh wherever the focus is.
  EXPECT_EQ(MenuItem(form, "File", "Query All")->shortcut(), QKeySequence(Qt::Key_F5));
  QStringList groups;
  // The expected group and label lists rely on the order in which findChildren reports the
  // widgets.
  for (const QGroupBox* box : form.findChildren<QGroupBox*>()) groups.append(box->title());
  EXPECT_EQ(groups, (QStringList{"Player", "Game Options",
                                 "Servers (F5 or \"File->Query All\" to update, F2 to edit, Del to "
                                 "delete)"}));
  QStringList labels;
  for (const QLabel* label : form.findChildren<QLabel*>()) labels.append(label->text());
  labels.removeAll(QString());  // the status bar's labels
  EXPECT_EQ(labels, (QStringList{"Login :", "Password :", "UP", "DN"}));
}

// One line edit's object name, its starting text and its tooltip.
struct FieldCase {
  const char* name;
  const char* text;
  const char* hint;
};

// Edit3 and Edit4 share one hint, and MaskEdit1 is the only field that starts empty.
const FieldCase kFields[] = {
    {"Edit1", "Freshmeat", "Enter Username. (required)"},
    {"MaskEdit1", "", "Enter your password. (not required for Offline play)"},
    {"Edit2", "1910", "use another LocalPort (i.e. if 1910 is blocked by firewall)"},
    {"Edit3", "4096", "set maximum transfer. in Bytes/sec"},
    {"Edit4", "131072", "set maximum transfer. in Bytes/sec"},
    {"Edit5", "16", "Sets maximum number of Clients on a Server. Default and Maximum is 1024"},
    {"Edit6", "Save2", "specify which map to use. Must be in Brassmoor\\Maps\\"},
};

// One check box's object name, caption, starting state and tooltip.
struct BoxCase {
  const char* name;
  const char* caption;
  bool checked;
  const char* hint;
};

// Only CheckBox7 starts checked. Its hint ends with a space that Edit6's hint lacks, and CheckBox8
// has none, because the texts are compared byte for byte.
const BoxCase kBoxes[] = {
    {"CheckBox1", "-novsync", false, "Toggles VSYNC OFF/ON"},
    {"CheckBox2", "-localport", false,
     "use another LocalPort (i.e. if 1910 is blocked by firewall)"},
    {"CheckBox3", "-netspeed", false, "set maximum transfer. in Bytes/sec"},
    {"CheckBox4", "-maxplayers", false,
     "Sets maximum number of Clients on a Server. Default and Maximum is 1024"},
    {"CheckBox5", "-netlog", false,
     "Toggle Logging of network traffic. WARING!!! Creates LARGE logfile."},
    {"CheckBox6", "-window", false, "Runs the game in windowed mode"},
    {"CheckBox7", "-map", true, "specify which map to use. Must be in Brassmoor\\Maps\\ "},
    {"CheckBox8", "-nosound", false, ""},
};

// Child only records a missing control, so ASSERT_NE stops here before the null would be
// dereferenced. Each expectation streams the control's name so a failure says which one.
TEST(FrontendWindowTest, ControlsStartWithTheirDefaultsAndHints) {
  FormFixture f;
  for (const FieldCase& c : kFields) {
    const QLineEdit* field = Child<QLineEdit>(*f.form, c.name);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), c.text) << c.name;
    EXPECT_EQ(field->toolTip().toStdString(), c.hint) << c.name;
  }
  for (const BoxCase& c : kBoxes) {
    const QCheckBox* box = Child<QCheckBox>(*f.form, c.name);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), c.caption) << c.name;
    EXPECT_EQ(box->isChecked(), c.checked) << c.name;
    EXPECT_EQ(box->toolTip().toStdString(), c.hint) << c.name;
  }
}

TEST(FrontendWindowTest, PasswordShowsAsterisks) {
  FormFixture f;
  QLineEdit* password = Child<QLineEdit>(*f.form, "MaskEdit1");
  password->setText(QStringLiteral("abc"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // displayText is compared because text() still returns the typed "abc"; only what is drawn is
  // masked.
  EXPECT_EQ(password->displayText(), QStringLiteral("***"));
}

// Each column must be wider than the pixel advance of its widest expected text plus 6. The advance
// is measured with the grid's own font, so the check follows any font the table uses.
TEST(FrontendWindowTest, GridColumnsAreWideEnoughAndOneEmptyServerRowIsThere) {
  FormFixture f;
  QTableWidget* grid = Grid(*f.form);
  ASSERT_EQ(grid->columnCount(), 6);
  const char* headers[] = {"Address", "Port", "Players/Max", "Mapname", "Ping", "Source"};
  // The widest texts each column must show whole.
  const char* widest[] = {"game.example.net", "65535", "1024/1024", "Save2", "bad address", "LAN"};
  const QFontMetrics metrics(grid->font());
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(grid->horizontalHeaderItem(c)->text().toStdString(), headers[c]);
    EXPECT_GT(grid->columnWidth(c), metrics.horizontalAdvance(QLatin1String(widest[c])) + 6)
        << headers[c];
  }
  EXPECT_FALSE(grid->verticalHeader()->isVisible());
  // Even with no servers file the grid keeps a single empty row to type into.
  EXPECT_EQ(grid->rowCount(), 1);
}

TEST(FrontendFilesTest, OpeningLoadsBothFilesAndEveryChangeWritesThem) {
  // The fixture is built without a form, so the two files exist before Create loads them.
  FormFixture f(false);
  // The second port " 2000 x" is loaded as written, with its space and junk, as the check at 173
  // shows; loading does not validate ports.
  f.WriteFile("Servers.ini", "alpha.test\t1910\r\n127.0.0.2\t 2000 x\r\n");
  f.WriteFile("Options.ini",
              "LOGIN=Ann\r\nuseLOCALPORT=TRUE\r\nLOCALPORT=3000\r\nuseMAP=true\r\n"
              "MAP=Town\r\nNOSOUND=TRUE\r\n");
  f.Create();
  TForm1& form = *f.form;
  EXPECT_EQ(ServerRowCount(form), 2);
  EXPECT_EQ(GridText(form, 0, 0), QStringLiteral("alpha.test"));
  EXPECT_EQ(GridText(form, 1, 1), QStringLiteral(" 2000 x"));
  const TFrontendSettings s = form.CurrentSettings();
  EXPECT_EQ(s.Login, QStringLiteral("Ann"));
  EXPECT_TRUE(s.UseLocalPort);
  EXPECT_EQ(s.LocalPort, QStringLiteral("3000"));
  EXPECT_FALSE(s.UseMap);  // "true" in lower case
  EXPECT_EQ(s.Map, QStringLiteral("Town"));
  EXPECT_TRUE(s.NoSound);
  EXPECT_EQ(s.NetSpeedUp, QString());  // a key that is missing
  EXPECT_FALSE(s.UseNetSpeed);

  // Each change reaches the file on its own, without closing the window (a
  // launcher killed afterwards loses nothing).
  Child<QLineEdit>(form, "MaskEdit1")->setText(QStringLiteral("never stored"));
  Child<QCheckBox>(form, "CheckBox6")->setChecked(true);
  // qWaitFor keeps the event loop running while it polls the file. This lets a deferred save
  // happen with the window still open.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return f.ReadFile("Options.ini").contains("WINDOW=TRUE"); }, 10000));
  Child<QLineEdit>(form, "Edit1")->clear();
  // An emptied login removes the LOGIN key altogether; no "LOGIN=" line is written.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ReadFile("Options.ini").contains("LOGIN"); }, 10000));
  // The list file still holds exactly the bytes written at the start, odd port included, because
  // the list itself never changed.
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray("alpha.test\t1910\r\n127.0.0.2\t 2000 x\r\n"));
  const QByteArray options = f.ReadFile("Options.ini");
  EXPECT_FALSE(options.contains("never stored"));
  EXPECT_TRUE(options.contains("\r\nWINDOW=TRUE\r\n"));
  // The lower-case "true" loaded as unchecked, so the save writes back FALSE.
  EXPECT_TRUE(options.contains("\r\nuseMAP=FALSE\r\n"));
  // errors collects whatever the fake services were asked to report; none is expected here.
  EXPECT_TRUE(f.services->errors.empty());

  // The next start shows an empty login field.
  f.form.reset();
  f.Create();
  EXPECT_EQ(f.form->CurrentSettings().Login, QString());
  EXPECT_TRUE(f.form->CurrentSettings().Window);
}

TEST(FrontendFilesTest, WithoutFilesTheDefaultsAreUsedAndAnEmptyListIsWritten) {
  FormFixture f;
  // With neither file present every setting equals a default-constructed TFrontendSettings.
  EXPECT_EQ(f.form->CurrentSettings(), TFrontendSettings{});
  // Closing the window writes both files.
  f.form->close();
  // The single empty row is not written, so the list file is empty.
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray());
  // The options file matches WriteOptionsIni of the defaults byte for byte.
  EXPECT_EQ(f.ReadFile("Options.ini"), WriteOptionsIni(TFrontendSettings{}));
}

TEST(FrontendFilesTest, DamagedFilesLoadWhatTheyCan) {
  QByteArray junk;
  // 20000 bytes of deterministic filler, the same on every run so that a failure repeats.
  for (int i = 0; i < 20000; ++i) junk.append(static_cast<char>((i * 7919) % 256));
  // There are four list files: filler alone, an empty file, a line with no tab, and filler
  // followed by one valid line and a 500000-byte line that has no tab.
  for (const QByteArray& servers : {junk, QByteArray(), QByteArray("no tab at all\n"),
                                    junk + "\nkept\t1910\n" + QByteArray(500000, 'L')}) {
    FormFixture f(false);
    f.WriteFile("Servers.ini", servers);
    // A valid MAP line sits between filler and half a megabyte of '=' characters.
    f.WriteFile("Options.ini", junk + "\nMAP=Kept\n" + QByteArray(500000, '='));
    f.Create();
    // At least one row is always shown, because the empty row remains even when nothing parses.
    EXPECT_GE(ServerRowCount(*f.form), 1);
    EXPECT_EQ(f.form->CurrentSettings().Map, QStringLiteral("Kept"));
    if (servers.contains("kept\t1910")) {
      // Only the fourth case holds the valid line. It must be the last entry, so the long trailing
      // line added no row.
      EXPECT_EQ(f.form->ServerEntries().back(), (TServerEntry{"kept", "1910"}));
    }
    f.form->close();  // and saving what was loaded does not fail either
    EXPECT_TRUE(f.services->errors.empty());
  }
}

TEST(FrontendLaunchTest, OfflineAndServerStartsRunTheGameBesideTheFrontend) {
  FormFixture f;
  TForm1& form = *f.form;
  Child<QCheckBox>(form, "CheckBox4")->setChecked(true);
  Child<QCheckBox>(form, "CheckBox5")->setChecked(true);
  // A typed password is ignored by offline and server starts; the check at 247 expects none to be
  // handed over.
  Child<QLineEdit>(form, "MaskEdit1")->setText(QStringLiteral("only for joins"));
  MenuItem(form, "Offline", "Start Game")->trigger();
  MenuItem(form, "Server", "Start Server")->trigger();
  MenuItem(form, "Server", "Start Dedicated")->trigger();
  // The three starts are recorded in trigger order, so index 0 is offline, 1 is the server and 2
  // is dedicated.
  ASSERT_EQ(f.services->starts.size(), 3u);
  // The program is "game" inside the program folder, which is also the working folder.
  const QString game = QDir(f.ProgramDir()).filePath(QStringLiteral("game"));
  for (const auto& start : f.services->starts) {
    EXPECT_EQ(start.Program, game);
    EXPECT_EQ(start.WorkingFolder, f.ProgramDir());
    EXPECT_EQ(start.Password, QString());
  }
  // The offline start gets only the user and the map. The map comes from CheckBox7, checked by
  // default with Save2, and the max-players and net-log options are left out.
  EXPECT_EQ(f.services->starts[0].Arguments, (QStringList{"-user", "Freshmeat", "-map", "Save2"}));
  // For server starts the argument order is user, map, mode flag, max players and its value, then
  // net log.
  EXPECT_EQ(f.services->starts[1].Arguments,
            (QStringList{"-user", "Freshmeat", "-map", "Save2", "-server", "-maxplayers", "16",
                         "-netlog"}));
  EXPECT_EQ(f.services->starts[2].Arguments,
            (QStringList{"-user", "Freshmeat", "-map", "Save2", "-dedicated", "-maxplayers", "16",
                         "-netlog"}));
  // None of them asks for a password.
  EXPECT_TRUE(f.services->inputs.empty());
  // looked lists the names handed to the lookup; these starts resolve nothing.
  EXPECT_TRUE(f.looked.empty());
}

TEST(FrontendLaunchTest, JoinWithoutAPasswordIsRefused) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "127.0.0.1\t1910\r\n");
  f.Create();
  // answers queues the replies the fake gives to input prompts. An empty string is the player
  // confirming an empty password.
  f.services->answers = {QString()};
  MenuItem(*f.form, "Client", "Join selected Server")->trigger();
  // There is one prompt because the password field is empty.
  ASSERT_EQ(f.services->inputs.size(), 1u);
  EXPECT_EQ(f.services->inputs[0].caption, QStringLiteral("You HAVE TO ENTER a pwd!!!"));
  EXPECT_EQ(f.services->inputs[0].prompt, QStringLiteral("Enter Password now:"));
  EXPECT_EQ(f.services->inputs[0].proposal, QString());
  EXPECT_TRUE(f.services->inputs[0].masked);
  EXPECT_EQ(f.services->messages, std::vector<QString>{"Sorry! No password, No join :P"});
  EXPECT_TRUE(f.services->starts.empty());
  // Cancelling is refused as well.
  f.form->Join1Click();
  EXPECT_EQ(f.services->messages.size(), 2u);
  EXPECT_TRUE(f.services->starts.empty());
}

TEST(FrontendLaunchTest, JoinConnectsToTheSelectedRowAndHandsThePasswordOver) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "first.test\t1910\r\nsecond.test\t 2000 \r\n");
  f.names = {{"second.test", 0x7F010203}};
  f.Create();
  TForm1& form = *f.form;
  // Any column of a row selects that row's server. The port " 2000 " reaches the arguments trimmed
  // to "2000".
  Grid(form)->setCurrentCell(1, 3);
  f.services->answers = {QStringLiteral("pw")};
  form.Join1Click();
  // The password entered at the prompt is written back into the password field.
  EXPECT_EQ(Child<QLineEdit>(form, "MaskEdit1")->text(), QStringLiteral("pw"));
  // The name is looked up in the background; the game starts when it is known.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.services->starts.size() == 1; }, 5000));
  EXPECT_EQ(f.services->starts[0].Arguments,
            (QStringList{"-user", "Freshmeat", "-connect", "127.1.2.3", "2000"}));
  // The password travels beside the arguments, never inside them.
  EXPECT_EQ(f.services->starts[0].Password, QStringLiteral("pw"));
  EXPECT_EQ(f.looked, std::vector<QString>{"second.test"});

  // With a password already typed nobody asks; an unknown host is reported
  // with the resolver's failure text and starts nothing.
  Grid(form)->setCurrentCell(0, 0);
  form.Join1Click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.services->errors.empty(); }, 5000));
  // No new prompt appears, because the previous join filled the password field.
  EXPECT_EQ(f.services->inputs.size(), 1u);
  EXPECT_EQ(f.services->starts.size(), 1u);
  EXPECT_EQ(f.services->errors,
            std::vector<QString>{"first.test: ECant Resolve...Check your Internet connection"});
}

TEST(FrontendLaunchTest, DoubleClickAndEnterOnTheGridJoin) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "10.9.8.7\t1910\r\n");
  f.Create();
  TForm1& form = *f.form;
  // Mouse and key events need the window shown and exposed.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Child<QLineEdit>(form, "MaskEdit1")->setText(QStringLiteral("pw"));
  QTableWidget* grid = Grid(form);
  const QPoint cell = grid->visualRect(grid->model()->index(0, 0)).center();
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  // A dotted-quad address starts at once, with no background lookup, so the start is counted
  // without waiting.
  ASSERT_EQ(f.services->starts.size(), 1u);
  EXPECT_EQ(f.services->starts[0].Arguments,
            (QStringList{"-user", "Freshmeat", "-connect", "10.9.8.7", "1910"}));
  grid->setFocus();
  // Return on the focused grid joins the current row as well.
  QTest::keyClick(grid, Qt::Key_Return);
  EXPECT_EQ(f.services->starts.size(), 2u);
  EXPECT_EQ(ServerRowCount(form), 1);  // the double click did not start editing a new row
}

TEST(FrontendLaunchTest, RealServiceStartsDetachedInTheWorkingFolderAndReportsAMissingGame) {
  QTemporaryDir dir;
  TQtFrontendServices services;
  std::vector<QString> failures;
  const auto record = [&](const QString& text) { failures.push_back(text); };
  // The working folder is the temporary folder, and the shell writes its working directory into
  // started.txt. The relative name lands there only if the folder was applied.
  services.StartProgram({"/bin/sh", {"-c", "pwd > started.txt"}, dir.path(), {}}, record);
  const QString marker = dir.filePath(QStringLiteral("started.txt"));
  // The program runs detached, so the file is polled until it has content.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 10000));
  QFile file(marker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // canonicalPath resolves symbolic links, so a linked temporary path still compares equal.
  EXPECT_EQ(QDir(QString::fromLocal8Bit(file.readAll().trimmed())).canonicalPath(),
            QDir(dir.path()).canonicalPath());
  // A game that is not there is reported, naming the file and the reason.
  const QString missing = dir.filePath(QStringLiteral("game"));
  services.StartProgram({missing, {"-user", "x"}, dir.path(), {}}, record);
  // The failure is reported during the call itself, since it is counted without waiting.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Cannot start ") + missing))
      << failures[0].toStdString();
  // The reason text comes from the system's error message for a missing file.
  EXPECT_TRUE(failures[0].contains(QStringLiteral("No such file"))) << failures[0].toStdString();
  // The shell that ended with status 0 is no failure, even within the window.
  QTest::qWait(300);
  EXPECT_EQ(failures.size(), 1u);
}

}  // namespace
