// The game's command line: every choice the game makes comes from here.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when an option's value is not a decimal integer.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything the command line can set, with the defaults of a plain start.
struct TStartOptions {
  bool NetMode = false;
  bool ServerMode = false;
  bool DedicatedMode = false;
  bool NetLogEnabled = false;
  std::string UserName;
  std::string UserPassword;
  std::string MapName;
  std::string ServerAddress;  // resolved dotted address; empty = not a client
  int32_t ServerPort = 0;
  int32_t LocalPort = 1910;
  int32_t NetSpeedUp = 4096;
  // A join downloads the map's shared objects and the players present at
  // this budget: 128 KB a second (1 Mbit/s, a slow link today) brings the
  // shipped map in a fraction of a second, where 4096 took seconds.
  int32_t NetSpeedDown = 131072;
  uint16_t MaxPlayers = 1024;
  bool Windowed = false;
  bool VSync = true;
  bool SoundOn = true;
  // Our additions.
  bool Headless = false;
  bool ShowHelp = false;
  // A host limits logins and queue entries per address unless
  // "-nologinlimits" is given (tests and load tests that join many clients
  // from one address).
  bool LoginLimits = true;
  // Once a second the local player's position is written here (tests).
  std::string StateDumpPath;
  // Everything the game writes goes here instead of the usual folders.
  std::string HomeDir;
  // At the end, how late the steps began and how long they ran (load tests).
  std::string StepTimesPath;
};

// The slot table's capacity; larger player limits are clamped to it.
inline constexpr uint16_t kMaxClientSlots = 1024;

using HostResolver = std::function<std::string(const std::string&)>;

// The environment variable a launcher hands the password through, so that it
// never shows in the process list the way a "-pwd" argument does.
inline constexpr char kPasswordVariable[] = "BRASSMOOR_PASSWORD";

// Applies the arguments (without the program name) left to right. Raises
// EConvertError at the first value that is not a decimal integer; options seen
// before it stay applied. Without "-pwd" the password is passwordVariable, the
// value of kPasswordVariable (null when it is not set).
void ParseCommandLine(const std::vector<std::string>& args, TStartOptions& options,
                      const HostResolver& resolveHost, const char* passwordVariable);

// The same with kPasswordVariable read from this process's environment.
void ParseCommandLine(const std::vector<std::string>& args, TStartOptions& options,
                      const HostResolver& resolveHost);

// The same scan without conversions or lookups, for choosing the display
// before the game starts; it never raises.
TStartOptions ScanDisplayOptions(const std::vector<std::string>& args);

// Delphi-style decimal conversion: optional sign and digits, nothing else.
int32_t StrToInt(const std::string& text);
int64_t StrToInt64(const std::string& text);

// The text --help prints.
std::string CommandLineHelp();
