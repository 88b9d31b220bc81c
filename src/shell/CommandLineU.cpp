/*
 * Turns the game's argument list into a TStartOptions record. One shared scan serves two callers.
 * ParseCommandLine runs it strictly: it resolves the "-connect" host and converts numbers with
 * StrToInt or StrToInt64, which throw EConvertError on bad text. ScanDisplayOptions runs it with
 * no resolver, so numbers keep their earlier values and nothing throws. Options apply left to
 * right into the caller's record, so a repeated option ends with its last value, and the
 * environment password is used only when no "-pwd" was scanned.
 */
#include "shell/CommandLineU.h"

#include <cstdlib>
#include <limits>

namespace {

// Accepts an optional sign followed by at least one ASCII digit, with no spaces or other
// characters. On success it writes out and returns true; on failure out is left untouched.
bool ParseDecimal(const std::string& text, int64_t min, int64_t max, int64_t& out) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Empty text and a lone "+" or "-" fail here.
  if (pos == text.size()) return false;
  // Accumulate as a negative number so INT64_MIN fits.
  int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // Keeps value*10-digit at or above INT64_MIN. At value -922337203685477580 a digit 8 passes
    // and lands exactly on INT64_MIN, while 9 fails because (INT64_MIN+9)/10 truncates to
    // -922337203685477579.
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
    value = value * 10 - digit;
  }
  if (!negative) {
    // INT64_MIN has no positive counterpart, so "9223372036854775808" is rejected here while
    // "-9223372036854775808" parses.
    if (value == std::numeric_limits<int64_t>::min()) return false;
    value = -value;
  }
  // StrToInt passes the int32 limits, so "2147483648" fails here even though it fits in 64 bits.
  if (value < min || value > max) return false;
  out = value;
  return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// One scan for both the strict parse and the display scan; true when a "-pwd"
// option was read (a "-pwd" that is another option's value does not count).
bool Scan(const std::vector<std::string>& args, TStartOptions& o, const HostResolver* resolve) {
  bool passwordGiven = false;
  const bool strict = resolve != nullptr;
  // Only the strict scan converts; the display scan returns the fallback, so a malformed number
  // can never throw there.
  auto toInt = [&](const std::string& text, int32_t fallback) -> int32_t {
    if (!strict) return fallback;
    return StrToInt(text);
  };
  const size_t count = args.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string& a = args[i];
    const size_t left = count - i - 1;  // arguments after this one
    if (a == "-dedicated") {
      o.NetMode = o.ServerMode = o.DedicatedMode = true;
    } else if (a == "-server") {
      o.NetMode = o.ServerMode = true;
    } else if (a == "-connect") {
      if (left < 2) continue;  // skipped alone; what follows is read as options
      o.NetMode = true;
      // The display scan stores the host text as typed, and its port stays 0 through the fallback.
      o.ServerAddress = strict ? (*resolve)(args[i + 1]) : args[i + 1];
      o.ServerPort = toInt(args[i + 2], 0);
      i += 2;
    } else if (a == "-user") {
      if (left < 1) continue;
      o.UserName = args[++i];
    } else if (a == "-pwd") {
      passwordGiven = true;
      if (left >= 1) o.UserPassword = args[++i];
      // A launcher passes "." for an empty password; the check runs even
      // when no value followed.
      if (o.UserPassword == ".") o.UserPassword.clear();
    } else if (a == "-map") {
      if (left < 1) continue;
      o.MapName = args[++i];
    } else if (a == "-localport") {
      if (left < 1) continue;
      o.LocalPort = toInt(args[++i], o.LocalPort);
    } else if (a == "-netspeed") {
      if (left < 2) continue;
      if (strict) {
        // 64-bit values kept in 32 bits, as the endpoint stores them.
        o.NetSpeedUp = static_cast<int32_t>(static_cast<uint32_t>(StrToInt64(args[i + 1])));
        o.NetSpeedDown = static_cast<int32_t>(static_cast<uint32_t>(StrToInt64(args[i + 2])));
      }
      // Both values are consumed in either mode, so both scans resume at the same next argument.
      i += 2;
    } else if (a == "-netlog") {
      o.NetLogEnabled = true;
    } else if (a == "-maxplayers") {
      if (left < 1) continue;
      const int32_t value = toInt(args[++i], o.MaxPlayers);
      // Kept in 16 bits; the slot table holds no more than 1024.
      const auto stored = static_cast<uint16_t>(static_cast<uint32_t>(value));
      // For example, "70000" wraps to 4464 in 16 bits and is clamped to 1024, and "-1" wraps to
      // 65535 and also becomes 1024.
      o.MaxPlayers = stored > kMaxClientSlots ? kMaxClientSlots : stored;
    } else if (a == "-window") {
      o.Windowed = true;
    } else if (a == "-novsync") {
      o.VSync = false;
    } else if (a == "-nosound") {
      o.SoundOn = false;
    } else if (a == "-headless") {
      // Nobody listens to a process without a window: its sound table is
      // never needed.
      o.Headless = true;
      o.SoundOn = false;
    } else if (a == "-nologinlimits") {
      o.LoginLimits = false;
    } else if (a == "-statedump") {
      if (left < 1) continue;
      o.StateDumpPath = args[++i];
    } else if (a == "-home") {
      if (left < 1) continue;
      o.HomeDir = args[++i];
    } else if (a == "-steptimes") {
      if (left < 1) continue;
      o.StepTimesPath = args[++i];
    } else if (a == "--help" || a == "-h") {
      o.ShowHelp = true;
    }
    // Anything else is skipped.
  }
  return passwordGiven;
}

}  // namespace

// Throws EConvertError quoting the text when it is not a plain decimal within the int32 range.
int32_t StrToInt(const std::string& text) {
  int64_t value = 0;
  if (!ParseDecimal(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                    value)) {
    RaiseNotInteger(text);
  }
  return static_cast<int32_t>(value);
}

int64_t StrToInt64(const std::string& text) {
  int64_t value = 0;
  if (!ParseDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                    value)) {
    RaiseNotInteger(text);
  }
  return value;
}

void ParseCommandLine(const std::vector<std::string>& args, TStartOptions& options,
                      const HostResolver& resolveHost, const char* passwordVariable) {
  const bool passwordGiven = Scan(args, options, &resolveHost);
  // If a conversion throws, this line is never reached, and the options applied before the error
  // stay set. A "-pwd" with any value, or with none, keeps the environment password out.
  if (!passwordGiven && passwordVariable != nullptr) options.UserPassword = passwordVariable;
}

void ParseCommandLine(const std::vector<std::string>& args, TStartOptions& options,
                      const HostResolver& resolveHost) {
  // getenv yields null when the variable is unset; the password then stays as the scan left it.
  ParseCommandLine(args, options, resolveHost, std::getenv(kPasswordVariable));
}

TStartOptions ScanDisplayOptions(const std::vector<std::string>& args) {
  TStartOptions options;
  // The null resolver selects the non-strict scan, and the "-pwd" result is dropped, so the
  // environment is never read here.
  Scan(args, options, nullptr);
  return options;
}

std::string CommandLineHelp() {
  return "Usage: game [options]\n"
         "  -server               host a game and play in it\n"
         "  -dedicated            host a game without a local player\n"
         "  -connect HOST PORT    join the game hosted at HOST:PORT\n"
         "  -user NAME            player name (also the player file's name)\n"
         "  -pwd PASSWORD         password for the server (\".\" means none); without it\n"
         "                        the environment variable BRASSMOOR_PASSWORD is used\n"
         "  -map NAME             map to load when hosting or playing alone\n"
         "  -localport PORT       local UDP port (default 1910)\n"
         "  -netspeed UP DOWN     bytes per second (default 4096 4096)\n"
         "  -netlog               log every received datagram to netlog.txt\n"
         "  -maxplayers N         players a server admits (at most 1024)\n"
         "  -window               windowed instead of full screen\n"
         "  -novsync              do not wait for the vertical retrace\n"
         "  -nosound              no sound\n"
         "  -headless             no window and no sound, as -nosound (servers, tests)\n"
         "  -nologinlimits        a server limits no address's logins or queue places (tests)\n"
         "  -statedump FILE       write the local player's position to FILE every second\n"
         "  -home DIR             write logs, player files, accounts and maps to DIR\n"
         "  -steptimes FILE       at the end, write step and frame times to FILE\n"
         "  -h, --help            print this text and exit\n";
}
