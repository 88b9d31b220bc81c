// The launcher window: the server list with its status queries, the player and
// game options, and the four ways of starting the game.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>

#include "frontend/BuildArguments.h"
#include "frontend/FrontendServices.h"
#include "frontend/FrontendSettings.h"
#include "frontend/ServersIni.h"
#include "net/vrxDNSResolve.h"
#include "platform/Clock.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;
class QTimer;
class QUdpSocket;

// The local port status queries go out from and answers come back to.
inline constexpr quint16 kQueryLocalPort = 2001;
// How long a row waits for its answer before it shows "N/A".
inline constexpr int kQueryTimeoutMs = 1000;
// Longer answers are cut to this many bytes.
inline constexpr qint64 kQueryReceiveBufferBytes = 1024;

inline constexpr char kServersFileName[] = "Servers.ini";
inline constexpr char kOptionsFileName[] = "Options.ini";
inline constexpr char kGameFileName[] = "game";

// What the window needs from outside: where it lives, how names are looked up,
// which local port it queries from, and the dialogs and process start.
struct TFrontendEnvironment {
  QString FrontendDir;  // holds the two settings files and the game; the game's working folder
  HostNameLookup LookupName;
  quint16 QueryLocalPort = kQueryLocalPort;  // 0 lets the system choose (tests)
  std::shared_ptr<TFrontendServices> Services;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TFrontendEnvironment environment, QWidget* parent = nullptr);
  ~TForm1() override;

  // Menu commands. Exit1Click closes the window, which saves both files.
  void Add1Click();
  void QueryAll1Click();
  void Delete1Click();
  void Exit1Click();
  void StartGame1Click();
  void Join1Click();
  void Start1Click();
  void StartDedicated1Click();
  void StringGrid1DblClick();
  void StringGrid1KeyDown(int key);

  // Sends the status query for grid row row (1 = first server) and starts its
  // time-out; an empty row sends nothing and simply times out.
  void QueryRow(int row);

  QString BuildArguments(TLaunchMode mode) const;
  QString ResolveHost(const QString& host) const;

  TFrontendSettings CurrentSettings() const;
  void ApplySettings(const TFrontendSettings& settings);
  // Columns 0 and 1 of every server row, in order.
  QList<TServerEntry> ServerEntries() const;

  quint16 QueryLocalPort() const;
  int QueryRowIndex() const { return queryRowIndex_; }
  bool QueryRunning() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildPlayerBox();
  QWidget* BuildOptionsBox();
  QWidget* BuildServerBox();
  void BuildMenu();
  QLineEdit* AddField(const char* name, const QString& text, const QString& hint);
  QCheckBox* AddCheckBox(const char* name, const QString& caption, const QString& hint);

  void FormCreate();
  void FormClose();
  void LoadServerList();
  void LoadOptions();
  void BindQuerySocket();

  void ReadPendingDatagrams();
  void NMUDP1DataReceived(qint64 count, const QHostAddress& from, quint16 fromPort);
  void TTimeoutTimer();
  void ContinueQueryRun();
  void EndQueryRun(const QString& error);
  void Launch(TLaunchMode mode);

  // Grid rows are counted with the header as row 0, the way the list file and
  // the query chain think of them.
  int GridRowCount() const;
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  void AppendGridRow();

  QString FilePath(const char* name) const;

  TFrontendEnvironment environment_;
  platform::SteadyClock clock_;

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
  QTimer* TTimeout = nullptr;
  QUdpSocket* NMUDP1 = nullptr;

  // The query in flight: its row, when it went out, and where it went.
  int queryRowIndex_ = 0;
  quint32 queryStartTicks_ = 0;
  bool querySent_ = false;
  quint32 queryHost_ = 0;
  quint16 queryPort_ = 0;
  QByteArray receiveBuffer_;
};
