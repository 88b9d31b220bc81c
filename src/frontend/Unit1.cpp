// The launcher window's construction and its two settings files: controls,
// menus, hints, and what happens when the window opens and closes.
#include "frontend/Unit1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <algorithm>

#include "frontend/OptionsIni.h"
#include "frontend/TextLines.h"

namespace {

// The window's opening size in pixels.
constexpr int kWindowWidth = 371;
constexpr int kWindowHeight = 544;
// The grid built here has five columns, each with its own header and width below.
constexpr int kGridColumnCount = 5;
constexpr int kGridRowHeight = 18;
// Pixel widths in header order: Address, Port, Players/Max, Mapname, Ping.
constexpr int kGridColumnWidths[kGridColumnCount] = {96, 35, 71, 77, 41};
const char* const kGridHeaders[kGridColumnCount] = {"Address", "Port", "Players/Max", "Mapname",
                                                    "Ping"};

// The map box and the map field share this hint; the box's copy gets a space added.
const QString kMapHint = QStringLiteral("specify which map to use. Must be in Brassmoor\\Maps\\");

}  // namespace

TForm1::TForm1(TFrontendEnvironment environment, QWidget* parent)
    : QMainWindow(parent),
      environment_(std::move(environment)),
      receiveBuffer_(kQueryReceiveBufferBytes, '\0') {
  // Without given services, the window uses TQtFrontendServices.
  if (!environment_.Services) environment_.Services = std::make_shared<TQtFrontendServices>();
  setWindowTitle(QStringLiteral("Brassmoor Frontend"));
  resize(kWindowWidth, kWindowHeight);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->addWidget(BuildPlayerBox());
  column->addWidget(BuildOptionsBox());
  // Stretch 1 gives the server box all spare height.
  column->addWidget(BuildServerBox(), 1);
  setCentralWidget(central);
  BuildMenu();

  // Single-shot with the query time-out, so each start gives answers a full 1000 ms before
  // TTimeoutTimer runs.
  TTimeout = new QTimer(this);
  TTimeout->setObjectName(QStringLiteral("TTimeout"));
  TTimeout->setInterval(kQueryTimeoutMs);
  TTimeout->setSingleShot(true);
  // A coarse timer may fire up to 5 % early; the time-out is a promise of a full second.
  TTimeout->setTimerType(Qt::PreciseTimer);
  connect(TTimeout, &QTimer::timeout, this, &TForm1::TTimeoutTimer);

  NMUDP1 = new QUdpSocket(this);
  NMUDP1->setObjectName(QStringLiteral("NMUDP1"));
  // Answers arrive through readyRead and are read by ReadPendingDatagrams.
  connect(NMUDP1, &QUdpSocket::readyRead, this, &TForm1::ReadPendingDatagrams);

  // This runs last because it fills the grid and option fields built above.
  FormCreate();
}

TForm1::~TForm1() = default;

QLineEdit* TForm1::AddField(const char* name, const QString& text, const QString& hint) {
  // The field is made without a parent; adding it to a layout gives it one.
  auto* field = new QLineEdit(text);
  field->setObjectName(QLatin1String(name));
  field->setToolTip(hint);
  return field;
}

QCheckBox* TForm1::AddCheckBox(const char* name, const QString& caption, const QString& hint) {
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(name));
  box->setToolTip(hint);
  return box;
}

QWidget* TForm1::BuildPlayerBox() {
  auto* box = new QGroupBox(QStringLiteral("Player"));
  box->setObjectName(QStringLiteral("PlayerBox"));
  auto* grid = new QGridLayout(box);
  // The login field starts with a default name that Options.ini can replace.
  Edit1 =
      AddField("Edit1", QStringLiteral("Freshmeat"), QStringLiteral("Enter Username. (required)"));
  MaskEdit1 = AddField("MaskEdit1", QString(),
                       QStringLiteral("Enter your password. (not required for Offline play)"));
  MaskEdit1->setEchoMode(QLineEdit::Password);
  // The password field hides what is typed and takes its look from kMaskedFieldStyle.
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
  // Box and field share one hint, so hovering either one explains the option.
  CheckBox2 = AddCheckBox("CheckBox2", QStringLiteral("-localport"), portHint);
  Edit2 = AddField("Edit2", QStringLiteral("1910"), portHint);
  grid->addWidget(CheckBox2, 0, 0);
  grid->addWidget(Edit2, 0, 1, 1, 4);

  const QString speedHint = QStringLiteral("set maximum transfer. in Bytes/sec");
  CheckBox3 = AddCheckBox("CheckBox3", QStringLiteral("-netspeed"), speedHint);
  Edit3 = AddField("Edit3", QStringLiteral("4096"), speedHint);
  Edit4 = AddField("Edit4", QStringLiteral("4096"), speedHint);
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
  // The map box starts checked and the other boxes unchecked, until Options.ini says otherwise.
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
  grid->addLayout(flags, 4, 0, 1, 5);
  return box;
}

QWidget* TForm1::BuildServerBox() {
  auto* box = new QGroupBox(QStringLiteral("Servers (F5 or \"File->Query All\" to update)"));
  box->setObjectName(QStringLiteral("ServerBox"));
  auto* layout = new QVBoxLayout(box);
  // The grid starts with one row, so there is somewhere to type a server even when no file exists.
  StringGrid1 = new QTableWidget(1, kGridColumnCount);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  QStringList headers;
  for (const char* header : kGridHeaders) headers.append(QLatin1String(header));
  StringGrid1->setHorizontalHeaderLabels(headers);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->verticalHeader()->setMinimumSectionSize(kGridRowHeight);
  StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  StringGrid1->horizontalHeader()->setDefaultSectionSize(kGridColumnWidths[0]);
  StringGrid1->horizontalHeader()->setHighlightSections(false);
  for (int c = 0; c < kGridColumnCount; ++c) StringGrid1->setColumnWidth(c, kGridColumnWidths[c]);
  // Clicking never opens a cell for editing. Keys and double clicks reach the window through the
  // event filter instead.
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
  StringGrid1->setWordWrap(false);
  // Key presses go to the table itself and double clicks to its viewport, so both are filtered.
  StringGrid1->installEventFilter(this);
  StringGrid1->viewport()->installEventFilter(this);
  layout->addWidget(StringGrid1);
  return box;
}

void TForm1::BuildMenu() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->addAction(QStringLiteral("Add Server"), this, &TForm1::Add1Click);
  file->addSeparator();
  file->addAction(QStringLiteral("Query All"), this, &TForm1::QueryAll1Click);
  file->addSeparator();
  file->addAction(QStringLiteral("Delete Last Server"), this, &TForm1::Delete1Click);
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

void TForm1::FormCreate() {
  // The server list loads before the first cell is selected, so the selection lands on the loaded
  // grid. The socket is bound last.
  LoadServerList();
  StringGrid1->setCurrentCell(0, 0);
  LoadOptions();
  BindQuerySocket();
}

void TForm1::LoadServerList() {
  const auto bytes = ReadSmallFile(FilePath(kServersFileName));
  // A missing or unreadable file keeps the starting single empty row.
  if (!bytes) return;
  // Example: 3 entries give 3 rows, and a file with none still gives 1 empty row.
  const QList<TServerEntry> entries = ReadServersIni(*bytes);
  // A file without a single server still leaves one empty row to work with.
  StringGrid1->setRowCount(std::max<int>(1, static_cast<int>(entries.size())));
  for (int i = 0; i < entries.size(); ++i) {
    // SetCell takes the column first, then a row counted from 1, so entry i goes into row i + 1,
    // which is table row i.
    SetCell(0, i + 1, entries[i].Address);
    SetCell(1, i + 1, entries[i].Port);
  }
}

void TForm1::LoadOptions() {
  const auto bytes = ReadSmallFile(FilePath(kOptionsFileName));
  if (!bytes) return;
  TFrontendSettings settings = ReadOptionsIni(*bytes);
  // Options.ini holds no password, so the one already in the field is kept instead of being
  // cleared by ApplySettings.
  settings.Password = MaskEdit1->text();
  ApplySettings(settings);
}

void TForm1::BindQuerySocket() {
  // If binding the usual port fails, port 0 lets the system choose a free one.
  const QHostAddress any(QHostAddress::AnyIPv4);
  // Hosts answer whatever port the query came from, so when the usual port is
  // taken (a second launcher, say) any free port still gets the answers.
  if (!NMUDP1->bind(any, environment_.QueryLocalPort)) NMUDP1->bind(any, 0);
}

void TForm1::FormClose() {
  // Each file is replaced in one step, so an interrupted write leaves the old file whole.
  ReplaceFile(FilePath(kServersFileName), WriteServersIni(ServerEntries()));
  ReplaceFile(FilePath(kOptionsFileName), WriteOptionsIni(CurrentSettings()));
}

void TForm1::closeEvent(QCloseEvent* event) {
  FormClose();
  // Closing is always accepted.
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid1 && event->type() == QEvent::KeyPress) {
    // Key presses on the grid go to StringGrid1KeyDown, and double clicks on its cells go to
    // StringGrid1DblClick.
    StringGrid1KeyDown(static_cast<QKeyEvent*>(event)->key());
  } else if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    StringGrid1DblClick();
  }
  // Events are passed on and never swallowed, so the grid still handles its own keys and clicks.
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::Exit1Click() {
  close();
}

TFrontendSettings TForm1::CurrentSettings() const {
  TFrontendSettings s;
  s.Login = Edit1->text();
  // The password is collected here too, but WriteOptionsIni leaves it out of the file.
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
  // The loop covers every table row: with 3 table rows, GridRowCount is 4, so rows 1 to 3 are
  // read. Rows with empty addresses are included here; WriteServersIni drops them.
  for (int row = 1; row < GridRowCount(); ++row) entries.append({Cell(0, row), Cell(1, row)});
  return entries;
}

quint16 TForm1::QueryLocalPort() const {
  return NMUDP1->localPort();
}

int TForm1::GridRowCount() const {
  // One more than the table's rows, so it serves as the exclusive upper bound for rows counted
  // from 1.
  return StringGrid1->rowCount() + 1;
}

QString TForm1::Cell(int column, int row) const {
  // Row r reads table row r − 1. A cell that never got an item reads as empty text.
  const QTableWidgetItem* item = StringGrid1->item(row - 1, column);
  return item ? item->text() : QString();
}

void TForm1::SetCell(int column, int row, const QString& text) {
  // Calls outside the grid do nothing, for example row 0 or column 5.
  if (row < 1 || row >= GridRowCount() || column < 0 || column >= kGridColumnCount) return;
  QTableWidgetItem* item = StringGrid1->item(row - 1, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    // A new cell can be selected but has no editable flag.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    StringGrid1->setItem(row - 1, column, item);
  }
  item->setText(text);
}

void TForm1::AppendGridRow() {
  // The added row's cells have no items until SetCell creates them.
  StringGrid1->setRowCount(StringGrid1->rowCount() + 1);
}

QString TForm1::FilePath(const char* name) const {
  // Every settings file is looked up in environment_.FrontendDir.
  return environment_.FrontendDir + QLatin1Char('/') + QLatin1String(name);
}
