// The launcher window: the server list with its refresh and LAN search, the
// player and game options, and the four ways of starting the game.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "frontend/BuildArguments.h"
#include "frontend/FrontendServices.h"
#include "frontend/FrontendSettings.h"
#include "frontend/HostLookup.h"
#include "frontend/ServersIni.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class QThreadPool;
class QTimer;
class QUdpSocket;

// The local port status queries go out from and answers come back to.
inline constexpr quint16 kQueryLocalPort = 2001;
// How long a row waits for its answer, from its send, before it shows "N/A".
inline constexpr int kQueryTimeoutMs = 1000;
// A name lookup that takes longer gives "bad address".
inline constexpr int kLookupLimitMs = 4000;
// Anyone may answer a LAN search; a flood of answers adds no more rows than this.
inline constexpr int kMaxLanRows = 64;
// Longer answers are cut to this many bytes.
inline constexpr qint64 kQueryReceiveBufferBytes = 1024;

inline constexpr char kGameFileName[] = "game";

// The grid's columns.
enum TGridColumn : int {
  kAddressColumn = 0,
  kPortColumn,
  kPlayersColumn,
  kMapColumn,
  kPingColumn,
  kSourceColumn,
  kGridColumnCount
};

// The row texts a refresh leaves in the ping column besides a time.
inline constexpr char kNoAnswerText[] = "N/A";
inline constexpr char kBadAddressText[] = "bad address";
inline constexpr char kBadPortText[] = "bad port";
inline constexpr char kLanMark[] = "LAN";

// What the window needs from outside.
struct TFrontendEnvironment {
  QString ProgramDir;   // holds the game, its working folder; older settings files are taken over
                        // from here
  QString SettingsDir;  // holds Servers.ini, Options.ini and Window.ini
  THostLookup LookupHost = SystemHostLookup();
  quint16 QueryLocalPort = kQueryLocalPort;  // 0 lets the system choose (tests)
  bool RefreshOnOpen = true;
  std::shared_ptr<TFrontendServices> Services;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TFrontendEnvironment environment, QWidget* parent = nullptr);
  ~TForm1() override;

  // Menu commands.
  void Add1Click();
  void QueryAll1Click();
  void FindLanServersClick();
  void Delete1Click();
  void KeepLanServersClick();
  void Exit1Click();
  void StartGame1Click();
  void Join1Click();
  void Start1Click();
  void StartDedicated1Click();
  void StringGrid1DblClick();

  TFrontendSettings CurrentSettings() const;
  void ApplySettings(const TFrontendSettings& settings);
  // Address and port of every row from the list (LAN rows are not), in grid order.
  QList<TServerEntry> ServerEntries() const;

  quint16 QueryLocalPort() const;
  bool QueryRunning() const { return refreshRunning_; }
  // The text the status bar shows about saving; empty while saves succeed.
  QString SaveProblem() const;
  // Writes pending changes now and waits for the writes to end.
  void FlushSettings();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // One row waiting for its answer (or for its name lookup) in a refresh.
  struct TPendingRow {
    QPersistentModelIndex Row;
    quint32 Address = 0;
    quint16 Port = 0;
    bool Sent = false;
    qint64 SentMs = 0;
    qint64 DeadlineMs = 0;
  };

  // Construction (LauncherWindow.cpp).
  QWidget* BuildPlayerBox();
  QWidget* BuildOptionsBox();
  QWidget* BuildServerBox();
  void BuildMenu();
  QLineEdit* AddField(const char* name, const QString& text, const QString& hint);
  QCheckBox* AddCheckBox(const char* name, const QString& caption, const QString& hint);
  void BindQuerySocket();

  // The grid (LauncherWindow.cpp).
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);
  int AppendRow(const QString& address, const QString& port, bool lan);
  bool IsLanRow(int row) const;
  int SelectedRow() const;

  // Editing the list (ServerListEditing.cpp).
  void OnItemChanged(QTableWidgetItem* item);
  void SortByColumn(int column);
  void RefuseText(const QString& character);

  // Refresh and LAN search (ServerRefresh.cpp).
  void StartRefresh(bool rows, bool lan);
  void SendQuery(TPendingRow& pending);
  void OnLookupDone(quint64 serial, const QPersistentModelIndex& row,
                    std::optional<quint32> address);
  void ReadPendingDatagrams();
  void OnAnswer(const char* data, qint64 count, const QHostAddress& from, quint16 fromPort);
  void OnDeadline();
  void ScheduleDeadline();
  void EndRefreshIfDone();
  qint64 NowMs() const { return clock_.elapsed(); }

  // Launching (GameLaunch.cpp).
  void Launch(TLaunchMode mode, const TJoinTarget& target = {});
  void OnGameFailure(const QString& text);

  // Settings files (LauncherSettings.cpp).
  void LoadSettings();
  void ScheduleSave();
  void SaveNow();
  void OnSaveDone(const QString& problem);
  QByteArray WindowLayout() const;
  void SaveWindowLayout();
  void RestoreWindowLayout();
  QString SettingsPath(const char* name) const;

  TFrontendEnvironment environment_;
  QElapsedTimer clock_;

  QLineEdit* Edit1 = nullptr;
  QLineEdit* MaskEdit1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QCheckBox* CheckBox6 = nullptr;
  QCheckBox* CheckBox7 = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QLineEdit* Edit5 = nullptr;
  QLineEdit* Edit6 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QUdpSocket* NMUDP1 = nullptr;
  QLabel* refreshLabel_ = nullptr;
  QProgressBar* refreshBar_ = nullptr;
  QLabel* saveLabel_ = nullptr;

  // The refresh in flight.
  bool refreshRunning_ = false;
  quint64 refreshSerial_ = 0;
  std::vector<TPendingRow> pending_;
  std::set<std::pair<quint32, quint16>> answered_;  // hosts that answered this refresh
  int refreshRows_ = 0;
  int refreshAnswers_ = 0;
  qint64 lanSentMs_ = 0;
  qint64 lanDeadlineMs_ = -1;  // LAN answers are taken until then
  QTimer* deadlineTimer_ = nullptr;
  QByteArray receiveBuffer_;

  // Saving.
  bool loading_ = true;  // no saves while the files are being read
  bool settingCell_ = false;
  QTimer* saveTimer_ = nullptr;
  std::unique_ptr<QThreadPool> saveThread_;
  // What each file holds as far as this window knows; nullopt: unknown, write it.
  std::optional<QByteArray> savedServers_;
  std::optional<QByteArray> savedOptions_;
  std::optional<QByteArray> savedLayout_;
  QString saveProblem_;
  bool saveProblemShown_ = false;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};
