// The launcher window's construction: controls, menus, hints, the server grid
// and its cells, and what happens when the window closes.
#include "frontend/LauncherWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>

#include "frontend/GridItem.h"
#include "frontend/Latin1Validator.h"

namespace {

constexpr int kWindowWidth = 660;
constexpr int kWindowHeight = 600;
constexpr int kGridRowHeight = 20;
// Wide enough for a long host name, a 5-digit port, "1024/1024" and a ping.
constexpr int kGridColumnWidths[kGridColumnCount] = {170, 60, 90, 110, 95, 55};
// kGridHeaders, kGridColumnWidths and kNumericColumns are all read by the same column index, so
// adding or moving a column means changing all three together.
const char* const kGridHeaders[kGridColumnCount] = {"Address", "Port", "Players/Max",
                                                    "Mapname", "Ping", "Source"};
// True marks Port, Players/Max and Ping, whose TGridItem cells sort by leading number; the other
// columns sort as case-insensitive text.
constexpr bool kNumericColumns[kGridColumnCount] = {false, true, true, false, true, false};

const QString kMapHint = QStringLiteral("specify which map to use. Must be in Brassmoor\\Maps\\");

}  // namespace

TForm1::TForm1(TFrontendEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      environment_(std::move(environment)),
      receiveBuffer_(kQueryReceiveBufferBytes, '\0'),
      saveThread_(std::make_unique<QThreadPool>()) {
  // An environment that brings its own services or host lookup keeps them; otherwise the Qt ones
  // are filled in, so later code can call both without checking for null.
  if (!environment_.Services) environment_.Services = std::make_shared<TQtFrontendServices>();
  if (!environment_.LookupHost) environment_.LookupHost = SystemHostLookup();
  // One writer, so the files are replaced in the order the changes happened.
  saveThread_->setMaxThreadCount(1);
  clock_.start();
  setWindowTitle(QStringLiteral("Brassmoor Frontend"));
  resize(kWindowWidth, kWindowHeight);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->addWidget(BuildPlayerBox());
  column->addWidget(BuildOptionsBox());
  // Stretch factor 1 gives all spare height to the server grid; the two option boxes keep their
  // natural size.
  column->addWidget(BuildServerBox(), 1);
  setCentralWidget(central);
  BuildMenu();

  refreshLabel_ = new QLabel(this);
  refreshLabel_->setObjectName(QStringLiteral("RefreshStatus"));
  saveLabel_ = new QLabel(this);
  saveLabel_->setObjectName(QStringLiteral("SaveStatus"));
  saveLabel_->setStyleSheet(QStringLiteral("color: #b00000"));
  refreshBar_ = new QProgressBar(this);
  refreshBar_->setObjectName(QStringLiteral("RefreshBusy"));
  refreshBar_->setRange(0, 0);  // busy, without a known end
  refreshBar_->setMaximumWidth(120);
  refreshBar_->hide();
  statusBar()->addWidget(refreshBar_);
  statusBar()->addWidget(refreshLabel_, 1);
  // As a permanent widget, the save warning sits at the right and is not covered by temporary
  // status-bar messages.
  statusBar()->addPermanentWidget(saveLabel_);

  deadlineTimer_ = new QTimer(this);
  deadlineTimer_->setSingleShot(true);
  // A coarse timer may fire up to 5 % early; the time-out is a promise of a full second.
  deadlineTimer_->setTimerType(Qt::PreciseTimer);
  connect(deadlineTimer_, &QTimer::timeout, this, &TForm1::OnDeadline);

  saveTimer_ = new QTimer(this);
  saveTimer_->setSingleShot(true);
  // ScheduleSave restarts this single-shot timer, so a burst of keystrokes leads to one SaveNow,
  // 100 ms after the last one.
  saveTimer_->setInterval(100);
  connect(saveTimer_, &QTimer::timeout, this, &TForm1::SaveNow);

  NMUDP1 = new QUdpSocket(this);
  NMUDP1->setObjectName(QStringLiteral("NMUDP1"));
  connect(NMUDP1, &QUdpSocket::readyRead, this, &TForm1::ReadPendingDatagrams);

  // This must come after every control, saveLabel_ and saveTimer_ exist: it fills the fields and
  // grid, and it may call OnSaveDone, which writes saveLabel_. The textChanged signals it causes
  // reach ScheduleSave while loading_ is set, so they do not start the timer.
  LoadSettings();
  BindQuerySocket();
  // A zero-delay single shot runs the refresh from the event loop after the constructor has
  // returned, not inside it.
  if (environment_.RefreshOnOpen) QTimer::singleShot(0, this, [this] { StartRefresh(true, true); });
}

// The writer's tasks capture this, so they must finish before any member they touch is destroyed.
TForm1::~TForm1() {
  // Writes still queued finish before the window's state goes away.
  saveThread_->waitForDone();
}

QLineEdit* TForm1::AddField(const char* name, const QString& text, const QString& hint) {
  auto* field = new QLineEdit(text);
  field->setObjectName(QLatin1String(name));
  field->setToolTip(hint);
  auto* validator = new TLatin1Validator(field);
  // Queued, so RefuseText runs after validate has returned and the line edit has rejected the
  // text, not in the middle of validation.
  connect(validator, &TLatin1Validator::Refused, this, &TForm1::RefuseText, Qt::QueuedConnection);
  field->setValidator(validator);
  // Every accepted change to any field schedules a save.
  connect(field, &QLineEdit::textChanged, this, &TForm1::ScheduleSave);
  return field;
}

QCheckBox* TForm1::AddCheckBox(const char* name, const QString& caption, const QString& hint) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(name));
  box->setToolTip(hint);
  // Every toggle schedules a save, including toggles made by ApplySettings, which are ignored
  // while loading_ is set.
  connect(box, &QCheckBox::toggled, this, &TForm1::ScheduleSave);
  return box;
}

QWidget* TForm1::BuildPlayerBox() {
  auto* box = new QGroupBox(QStringLiteral("Player"));
  box->setObjectName(QStringLiteral("PlayerBox"));
  auto* grid = new QGridLayout(box);
  // These defaults are what a first start shows; LoadSettings replaces them only when the options
  // file can be read.
  Edit1 =
      AddField("Edit1", QStringLiteral("Freshmeat"), QStringLiteral("Enter Username. (required)"));
  MaskEdit1 = AddField("MaskEdit1", QString(),
                       QStringLiteral("Enter your password. (not required for Offline play)"));
  MaskEdit1->setEchoMode(QLineEdit::Password);
  MaskEdit1->setStyleSheet(QString::fromLatin1(kMaskedFieldStyle));
  grid->addWidget(new QLabel(QStringLiteral("Login :")), 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password :")), 1, 0);
  grid->addWidget(MaskEdit1, 1, 1);
  return box;
}

QWidget* TForm1::BuildOptionsBox() {
  auto* box = new QGroupBox(QStringLiteral("Game Options"));
  box->setObjectName(QStringLiteral("OptionsBox"));
  auto* grid = new QGridLayout(box);

  const QString portHint =
      QStringLiteral("use another LocalPort (i.e. if 1910 is blocked by firewall)");
  CheckBox2 = AddCheckBox("CheckBox2", QStringLiteral("-localport"), portHint);
  Edit2 = AddField("Edit2", QStringLiteral("1910"), portHint);
  grid->addWidget(CheckBox2, 0, 0);
  // The field spans columns 1–4, matching the netspeed row where UP, Edit3, DN and Edit4 take one
  // column each.
  grid->addWidget(Edit2, 0, 1, 1, 4);

  const QString speedHint = QStringLiteral("set maximum transfer. in Bytes/sec");
  CheckBox3 = AddCheckBox("CheckBox3", QStringLiteral("-netspeed"), speedHint);
  Edit3 = AddField("Edit3", QStringLiteral("4096"), speedHint);
  Edit4 = AddField("Edit4", QStringLiteral("131072"), speedHint);
  grid->addWidget(CheckBox3, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("UP")), 1, 1);
  grid->addWidget(Edit3, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("DN")), 1, 3);
  grid->addWidget(Edit4, 1, 4);

  const QString playersHint =
      QStringLiteral("Sets maximum number of Clients on a Server. Default and Maximum is 1024");
  CheckBox4 = AddCheckBox("CheckBox4", QStringLiteral("-maxplayers"), playersHint);
  Edit5 = AddField("Edit5", QStringLiteral("16"), playersHint);
  grid->addWidget(CheckBox4, 2, 0);
  grid->addWidget(Edit5, 2, 1, 1, 4);

  CheckBox7 = AddCheckBox("CheckBox7", QStringLiteral("-map"), kMapHint + QLatin1Char(' '));
  // Of the option boxes, only -map starts checked.
  CheckBox7->setChecked(true);
  Edit6 = AddField("Edit6", QStringLiteral("Save2"), kMapHint);
  grid->addWidget(CheckBox7, 3, 0);
  grid->addWidget(Edit6, 3, 1, 1, 4);

  CheckBox1 =
      AddCheckBox("CheckBox1", QStringLiteral("-novsync"), QStringLiteral("Toggles VSYNC OFF/ON"));
  CheckBox5 = AddCheckBox(
      "CheckBox5", QStringLiteral("-netlog"),
      QStringLiteral("Toggle Logging of network traffic. WARING!!! Creates LARGE logfile."));
  CheckBox6 = AddCheckBox("CheckBox6", QStringLiteral("-window"),
                          QStringLiteral("Runs the game in windowed mode"));
  CheckBox8 = AddCheckBox("CheckBox8", QStringLiteral("-nosound"), QString());
  auto* flags = new QGridLayout;
  flags->addWidget(CheckBox1, 0, 0);
  flags->addWidget(CheckBox5, 0, 1);
  flags->addWidget(CheckBox6, 1, 0);
  flags->addWidget(CheckBox8, 1, 1);
  // The four flag boxes share a nested 2×2 grid that spans all five columns under the valued
  // options.
  grid->addLayout(flags, 4, 0, 1, 5);
  return box;
}

QWidget* TForm1::BuildServerBox() {
  auto* box = new QGroupBox(
      QStringLiteral("Servers (F5 or \"File->Query All\" to update, F2 to edit, Del to delete)"));
  box->setObjectName(QStringLiteral("ServerBox"));
  auto* layout = new QVBoxLayout(box);
  // The grid starts with no rows; AppendRow adds them, and SetCell fills each cell.
  StringGrid1 = new QTableWidget(0, kGridColumnCount);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  QStringList headers;
  for (const char* header : kGridHeaders) headers.append(QLatin1String(header));
  StringGrid1->setHorizontalHeaderLabels(headers);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  StringGrid1->horizontalHeader()->setSectionsClickable(true);
  // Sorting is not enabled on the table, so rows change order only when SortByColumn handles a
  // header click; the built-in indicator stays hidden.
  StringGrid1->horizontalHeader()->setSortIndicatorShown(false);
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  for (int c = 0; c < kGridColumnCount; ++c) StringGrid1->setColumnWidth(c, kGridColumnWidths[c]);
  // An edit starts only from F2 or a click on an already selected cell. Plain typing does not
  // start one, and double-clicks are left to StringGrid1DblClick.
  StringGrid1->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
  StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setWordWrap(false);
  StringGrid1->installEventFilter(this);
  // Mouse events arrive at the viewport, not the table, so the double-click filter needs its own
  // installation there; keys are filtered on the table itself.
  StringGrid1->viewport()->installEventFilter(this);
  connect(StringGrid1, &QTableWidget::itemChanged, this, &TForm1::OnItemChanged);
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TForm1::SortByColumn);
  // A column resize schedules a save, and SaveNow then writes the header state through
  // SaveWindowLayout.
  connect(StringGrid1->horizontalHeader(), &QHeaderView::sectionResized, this,
          &TForm1::ScheduleSave);
  layout->addWidget(StringGrid1);
  return box;
}

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->addAction(QStringLiteral("Add Server"), this, &TForm1::Add1Click);
  file->addSeparator();
  QAction* query = file->addAction(QStringLiteral("Query All"), this, &TForm1::QueryAll1Click);
  // F5 works wherever the focus is in the window.
  query->setShortcut(QKeySequence(Qt::Key_F5));
  // A window-wide context makes F5 work from the fields as well as the grid.
  query->setShortcutContext(Qt::WindowShortcut);
  file->addAction(QStringLiteral("Find LAN Servers"), this, &TForm1::FindLanServersClick);
  file->addSeparator();
  file->addAction(QStringLiteral("Delete Selected Servers"), this, &TForm1::Delete1Click);
  file->addAction(QStringLiteral("Add LAN Servers to List"), this, &TForm1::KeepLanServersClick);
  file->addSeparator();
  file->addAction(QStringLiteral("Exit"), this, &TForm1::Exit1Click);
  menuBar()
      ->addMenu(QStringLiteral("Offline"))
      ->addAction(QStringLiteral("Start Game"), this, &TForm1::StartGame1Click);
  menuBar()
      ->addMenu(QStringLiteral("Client"))
      ->addAction(QStringLiteral("Join selected Server"), this, &TForm1::Join1Click);
  QMenu* server = menuBar()->addMenu(QStringLiteral("Server"));
  server->addAction(QStringLiteral("Start Server"), this, &TForm1::Start1Click);
  server->addAction(QStringLiteral("Start Dedicated"), this, &TForm1::StartDedicated1Click);
}

void TForm1::BindQuerySocket() {
  const QHostAddress any(QHostAddress::AnyIPv4);
  // Hosts answer whatever port the query came from, so when the usual port is
  // taken (a second launcher, say) any free port still gets the answers.
  if (!NMUDP1->bind(any, environment_.QueryLocalPort)) NMUDP1->bind(any, 0);
}

void TForm1::closeEvent(QCloseEvent* event) {
  SaveWindowLayout();
  // FlushSettings waits for the writer and delivers its queued reports before the close is
  // accepted, so a failed write is shown while the window still exists.
  FlushSettings();
  event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Moving or resizing the window schedules a save so the stored geometry follows; during
  // LoadSettings, loading_ keeps restoreGeometry from triggering one.
  ScheduleSave();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  ScheduleSave();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // While a cell is edited its editor has the keys, so these never cut a row then.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      Delete1Click();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Join1Click();
      return true;
    }
  } else if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // The double-click is not consumed and still reaches the viewport after StringGrid1DblClick.
    StringGrid1DblClick();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::Exit1Click() {
  close();
}

// CurrentSettings and ApplySettings mirror each other field for field, so a new option must be
// added to both.
TFrontendSettings TForm1::CurrentSettings() const {
  TFrontendSettings s;
  s.Login = Edit1->text();
  s.Password = MaskEdit1->text();
  s.UseLocalPort = CheckBox2->isChecked();
  s.LocalPort = Edit2->text();
  s.UseNetSpeed = CheckBox3->isChecked();
  s.NetSpeedUp = Edit3->text();
  s.NetSpeedDown = Edit4->text();
  s.UseMaxPlayers = CheckBox4->isChecked();
  s.MaxPlayers = Edit5->text();
  s.UseMap = CheckBox7->isChecked();
  s.Map = Edit6->text();
  s.NoVSync = CheckBox1->isChecked();
  s.NetLog = CheckBox5->isChecked();
  s.Window = CheckBox6->isChecked();
  s.NoSound = CheckBox8->isChecked();
  return s;
}

void TForm1::ApplySettings(const TFrontendSettings& s) {
  Edit1->setText(s.Login);
  // LoadSettings passes the field's own text here, so loading the options file leaves the typed
  // password unchanged.
  MaskEdit1->setText(s.Password);
  CheckBox2->setChecked(s.UseLocalPort);
  Edit2->setText(s.LocalPort);
  CheckBox3->setChecked(s.UseNetSpeed);
  Edit3->setText(s.NetSpeedUp);
  Edit4->setText(s.NetSpeedDown);
  CheckBox4->setChecked(s.UseMaxPlayers);
  Edit5->setText(s.MaxPlayers);
  CheckBox7->setChecked(s.UseMap);
  Edit6->setText(s.Map);
  CheckBox1->setChecked(s.NoVSync);
  CheckBox5->setChecked(s.NetLog);
  CheckBox6->setChecked(s.Window);
  CheckBox8->setChecked(s.NoSound);
}

QList<TServerEntry> TForm1::ServerEntries() const {
  QList<TServerEntry> entries;
  for (int row = 0; row < StringGrid1->rowCount(); ++row) {
    // Rows marked with kLanMark in the Source column are left out, so servers found by a LAN
    // search are not written to the servers file.
    if (!IsLanRow(row)) entries.append({Cell(row, kAddressColumn), Cell(row, kPortColumn)});
  }
  return entries;
}

quint16 TForm1::QueryLocalPort() const {
  // The port actually bound, which differs from environment_.QueryLocalPort after the fallback
  // bind in BindQuerySocket.
  return NMUDP1->localPort();
}

QString TForm1::Cell(int row, int column) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item ? item->text() : QString();
}

void TForm1::SetCell(int row, int column, const QString& text) {
  // Writes outside the grid are ignored rather than creating rows or columns.
  if (row < 0 || row >= StringGrid1->rowCount() || column < 0 || column >= kGridColumnCount) {
    return;
  }
  const bool wasSetting = settingCell_;
  // settingCell_ is raised while this writes and restored to its earlier value afterwards, so a
  // nested call leaves it raised until the outermost call returns.
  settingCell_ = true;
  QTableWidgetItem* item = StringGrid1->item(row, column);
  if (item == nullptr) {
    // The cell's sorting mode is fixed when it is created, from kNumericColumns for its column.
    item = new TGridItem(text, kNumericColumns[column]);
    // Only the address and the port are the player's to edit.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (column == kAddressColumn || column == kPortColumn) flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    StringGrid1->setItem(row, column, item);
  } else {
    item->setText(text);
  }
  // The last accepted text, restored when an edit is refused.
  item->setData(Qt::UserRole, text);
  settingCell_ = wasSetting;
}

int TForm1::AppendRow(const QString& address, const QString& port, bool lan) {
  const int row = StringGrid1->rowCount();
  StringGrid1->setRowCount(row + 1);
  // An item is created in every column first, so later SetCell calls only change text and every
  // cell already has its flags.
  for (int column = 0; column < kGridColumnCount; ++column) SetCell(row, column, QString());
  SetCell(row, kAddressColumn, address);
  SetCell(row, kPortColumn, port);
  if (lan) SetCell(row, kSourceColumn, QString::fromLatin1(kLanMark));
  return row;
}

bool TForm1::IsLanRow(int row) const {
  // A cell that holds anything else, or has no item, does not count as a LAN row.
  return Cell(row, kSourceColumn) == QLatin1String(kLanMark);
}

int TForm1::SelectedRow() const {
  const int row = StringGrid1->currentRow();
  if (row >= 0) return row;
  // With no current cell, the first row is used; for example, three rows and no selection give 0,
  // and an empty grid gives -1.
  return StringGrid1->rowCount() > 0 ? 0 : -1;
}
