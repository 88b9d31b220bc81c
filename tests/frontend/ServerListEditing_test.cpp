// Editing the server list: adding with pasted host:port and Cancel, editing
// cells in place, refused text, deleting selected rows, and sorting.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include "FrontendTestSupport.h"
#include "frontend/LauncherWindow.h"

namespace {

using frontend_test::FormFixture;
using frontend_test::GridText;
using frontend_test::ServerRowCount;

QTableWidget* Grid(TForm1& form) {
  // Unchecked lookup: it returns null if the table is missing.
  return form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
}

TEST(FrontendListTest, AddServerAsksForAddressAndPortAndCancelAddsNothing) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "a.test\t1\r\n");
  f.Create();
  TForm1& form = *f.form;
  // Both answers are trimmed, so the entries at 563 read "game.example" and "1920".
  f.services->answers = {QStringLiteral("  game.example  "), QStringLiteral(" 1920 ")};
  form.Add1Click();
  ASSERT_EQ(f.services->inputs.size(), 2u);
  EXPECT_EQ(f.services->inputs[0].caption, QStringLiteral("IP eingeben"));
  EXPECT_EQ(f.services->inputs[0].prompt, QStringLiteral("IP/URL:"));
  EXPECT_EQ(f.services->inputs[0].proposal, QStringLiteral("192.168.0.1"));
  EXPECT_FALSE(f.services->inputs[0].masked);
  EXPECT_EQ(f.services->inputs[1].caption, QStringLiteral("Port eingeben"));
  EXPECT_EQ(f.services->inputs[1].prompt, QStringLiteral("Port:"));
  EXPECT_EQ(f.services->inputs[1].proposal, QStringLiteral("1910"));

  // A pasted host:port needs no second question.
  f.services->answers = {QStringLiteral(" 127.0.0.9:23506 ")};
  form.Add1Click();
  EXPECT_EQ(f.services->inputs.size(), 3u);

  // Cancel at either question, a bad port or a non-Latin-1 host adds nothing.
  f.services->answers = {std::nullopt};
  form.Add1Click();
  f.services->answers = {QStringLiteral("x.test"), std::nullopt};
  form.Add1Click();
  // "19x0" is not a number, so the port is refused with a message.
  f.services->answers = {QStringLiteral("x.test"), QStringLiteral("19x0")};
  form.Add1Click();
  // The message names the first character that Latin-1 cannot hold.
  f.services->answers = {QStringLiteral("Łódź.test")};
  form.Add1Click();
  EXPECT_EQ(
      form.ServerEntries(),
      (QList<TServerEntry>{{"a.test", "1"}, {"game.example", "1920"}, {"127.0.0.9", "23506"}}));
  // Only the bad port and the bad host produce messages; cancelling is silent.
  ASSERT_EQ(f.services->messages.size(), 2u);
  EXPECT_EQ(f.services->messages[0],
            QStringLiteral("\"19x0\" is not a port: enter a number from 1 to 65535."));
  EXPECT_TRUE(f.services->messages[1].startsWith(QStringLiteral("\"Ł\" cannot be used here")));
  // FlushSettings writes the list now, in the order the entries were added.
  form.FlushSettings();
  EXPECT_EQ(f.ReadFile("Servers.ini"),
            QByteArray("a.test\t1\r\ngame.example\t1920\r\n127.0.0.9\t23506\r\n"));
}

TEST(FrontendListTest, CellsAreEditedInPlaceTrimmedAndCheckedAsTyped) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "a.test\t1910\r\nb.test\t1911\r\n");
  f.Create();
  TForm1& form = *f.form;
  QTableWidget* grid = Grid(form);
  // Only the address and port cells accept edits.
  EXPECT_TRUE(grid->item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(grid->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
  for (int c = 2; c < 6; ++c) EXPECT_FALSE(grid->item(0, c)->flags().testFlag(Qt::ItemIsEditable));

  struct Edit {
    int row;
    int column;
    const char* typed;
    const char* address;  // the row afterwards
    const char* port;
    bool refused;
  };
  // Each edit starts from the state the previous one left. "paste.test:2300" splits into address
  // and port. "[::1]:80" has more than one colon, so it stays whole and the port stays 2300. "
  // 01999 " is stored as 1999. A port carrying extra words, the port 0, and a non-Latin-1 host are
  // each refused with one message, and the cell reverts.
  const Edit edits[] = {
      {0, 0, "  c.test  ", "c.test", "1910", false},
      {0, 0, "paste.test:2300", "paste.test", "2300", false},
      {0, 0, "[::1]:80", "[::1]:80", "2300", false},  // not host:port: kept as typed
      {0, 1, " 01999 ", "[::1]:80", "1999", false},
      {0, 1, "1910 -connect 127.0.0.1 23506", "[::1]:80", "1999", true},
      {0, 1, "0", "[::1]:80", "1999", true},
      {1, 0, "Łukasz.test", "b.test", "1911", true},
  };
  for (const Edit& e : edits) {
    const size_t messages = f.services->messages.size();
    // What the cell editor does when the player commits a text.
    grid->item(e.row, e.column)->setText(QString::fromUtf8(e.typed));
    EXPECT_EQ(GridText(form, e.row, 0), QString::fromUtf8(e.address)) << e.typed;
    EXPECT_EQ(GridText(form, e.row, 1), QLatin1String(e.port)) << e.typed;
    EXPECT_EQ(f.services->messages.size(), messages + (e.refused ? 1 : 0)) << e.typed;
  }
  form.FlushSettings();
  // The file reflects the final state after all the edits.
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray("[::1]:80\t1999\r\nb.test\t1911\r\n"));
}

TEST(FrontendListTest, DeleteRemovesTheSelectedRowsFromKeyAndMenu) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "a\t1\r\nb\t2\r\nc\t3\r\nd\t4\r\n");
  f.Create();
  TForm1& form = *f.form;
  QTableWidget* grid = Grid(form);
  // Keyboard deletion needs the window shown and the grid focused.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  grid->setFocus();
  grid->clearSelection();
  grid->selectRow(1);
  // Row 3 is added to the selection, so rows 1 and 3 are selected but not the rows between them.
  grid->selectionModel()->select(grid->model()->index(3, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(form.ServerEntries(), (QList<TServerEntry>{{"a", "1"}, {"c", "3"}}));
  grid->clearSelection();
  grid->selectRow(0);
  // The menu command deletes the selection the same way the Delete key does.
  form.Delete1Click();
  EXPECT_EQ(form.ServerEntries(), (QList<TServerEntry>{{"c", "3"}}));
  grid->selectRow(0);
  form.Delete1Click();
  // The list may become empty; one empty row is left to type into.
  EXPECT_EQ(ServerRowCount(form), 1);
  EXPECT_EQ(GridText(form, 0, 0), QString());
  form.FlushSettings();
  // The remaining blank row is not saved, so the file is empty.
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray());
}

TEST(FrontendListTest, HeaderClicksSortNumbersAsNumbers) {
  FormFixture f(false);
  f.WriteFile("Servers.ini", "b\t900\r\na\t10000\r\nc\t1910\r\n");
  f.Create();
  TForm1& form = *f.form;
  QTableWidget* grid = Grid(form);
  const char* players[] = {"3/16", "12/32", ""};
  const char* pings[] = {"N/A", "9", "120"};
  for (int row = 0; row < 3; ++row) {
    grid->item(row, 2)->setText(QLatin1String(players[row]));
    grid->item(row, 4)->setText(QLatin1String(pings[row]));
  }
  const auto column = [&](int c) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) texts.append(grid->item(row, c)->text());
    return texts;
  };
  QHeaderView* header = grid->horizontalHeader();
  // Ports sort by value, 900 < 1910 < 10000; sorting as text would put "10000" first. A second
  // click reverses the order.
  emit header->sectionClicked(1);
  EXPECT_EQ(column(1), (QStringList{"900", "1910", "10000"}));
  emit header->sectionClicked(1);
  EXPECT_EQ(column(1), (QStringList{"10000", "1910", "900"}));
  emit header->sectionClicked(4);
  // Numeric pings sort ascending, with "N/A" after them.
  EXPECT_EQ(column(4), (QStringList{"9", "120", "N/A"}));
  emit header->sectionClicked(2);
  // "3/16" comes before "12/32", so the leading player count is compared as a number, and the
  // empty cell comes last.
  EXPECT_EQ(column(2), (QStringList{"3/16", "12/32", ""}));
  emit header->sectionClicked(0);
  EXPECT_EQ(column(0), (QStringList{"a", "b", "c"}));
  // The list file keeps the order the player sees.
  form.FlushSettings();
  // Each port moves with its row, so a keeps 10000 in the written order.
  EXPECT_EQ(f.ReadFile("Servers.ini"), QByteArray("a\t10000\r\nb\t900\r\nc\t1910\r\n"));
}

}  // namespace
