// Timed program: a headless dedicated server under 256 scripted protocol
// clients on loopback. Every client joins; once all are in the game, each
// plays (walks, turns, fires, chats) for the given seconds, then all leave.
// It reports the joins, the server's processor share, step times (from its
// "-steptimes" file), memory and datagrams per second during the play, and
// the player files left behind.
//
//   load_test [seconds=60] [clients=256] [game executable]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProcessStats.h"
#include "net/NetworkU.h"
#include "platform/posix/PosixUdpEndpoint.h"

// Passed to posix_spawn, so the server inherits this program's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";
// Also the upper bound main accepts for the client count, and passed to the server as -maxplayers.
constexpr int kMaxPlayers = 256;
// Objects and players are metered at the announced budget per tick; a large
// one lets a join finish in the fewest ticks.
constexpr uint32_t kBudget = 1'000'000;
// Exact length of a player record, used both for the joining player's own SERVER_NEW_PLAYER and
// for every player file checked at the end.
constexpr size_t kPlayerRecordSize = 123;
// The name occupies up to this many bytes, starting at byte 2 of a record, right after the 16-bit
// class code.
constexpr size_t kNameField = 30;
// Turn left, forward, turn right, backward, run, fire.
constexpr std::array<uint8_t, 6> kPlayActions = {4, 5, 6, 7, 10, 35};
// Client i first sends CLIENT_JOIN at i x 0.05 s, so 256 clients start over 12.75 s; for example,
// client 100 starts at 5 s.
constexpr double kJoinStagger = 0.05;  // seconds between the first joins
// Both the memory sample and the SERVER_QUERY happen once in every interval of this many seconds.
constexpr double kQueryInterval = 1.0;
constexpr double kServerSilenceLimit = 5.0;  // no SERVER_INFO for this long = hung
// After the departures, the test only listens for this long before asking for a fresh SERVER_INFO.
constexpr double kDrainSeconds = 2.0;
constexpr double kJoinLimit = 120.0;  // seconds for every client to get in
// Used at the end of the run to tell a client stuck mid-join from one whose join was still in
// progress.
constexpr double kJoinGrace = 5.0;    // seconds a begun join may take
// A join step that gets no reply within this time is sent again with the same step.
constexpr double kStepRepeatSeconds = 2.0;
constexpr double kStepGoalMs = 25.0;
constexpr double kCpuGoalShare = 0.5;
// Passed with -steptimes; the server writes it in the workspace folder, where it is read after the
// server stops.
constexpr const char* kStepTimesFile = "steptimes.txt";

// Little-endian: bytes {0x34, 0x12} give 0x1234, so the caller must supply at least two readable
// bytes.
uint16_t U16(const uint8_t* data) {
  return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

// The name field of a player record, up to its first zero byte.
std::string RecordName(const uint8_t* record) {
  std::string name;
  // Stops at the first zero byte or after 30 bytes, whichever comes first, so the caller must pass
  // at least 32 readable bytes.
  for (size_t i = 0; i < kNameField && record[2 + i] != 0; ++i) {
    name += static_cast<char>(record[2 + i]);
  }
  return name;
}

// A copy of the game and its content in a folder of its own, so the
// server's player files and logs start empty and are ours to inspect.
class Workspace {
 public:
  explicit Workspace(const fs::path& gameExe) {
    std::string pattern = (fs::temp_directory_path() / "brassmoor-load-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place, and the result becomes the folder.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
    dir_ = pattern;
    try {
      const fs::path source = gameExe.parent_path();
      std::error_code error;
      // A hard link is tried first, and a full copy is made only if linking reports an error, for
      // example when the temp folder is on a different filesystem.
      fs::create_hard_link(gameExe, Game(), error);
      if (error) fs::copy_file(gameExe, Game());
      for (const char* folder : {"GFX", "SFX", "Maps", "Players"}) {
        fs::copy(source / folder, dir_ / folder, fs::copy_options::recursive);
      }
      fs::copy_file(source / "Keysettings.ini", dir_ / "Keysettings.ini");
    } catch (...) {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
      throw;
    }
  }
  ~Workspace() {
    std::error_code ignored;
    // A kept folder stays on disk after the object is gone, so it can be inspected after the run.
    if (!keep_) fs::remove_all(dir_, ignored);
  }
  // Copying is refused because two owners would both remove the same folder.
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& Dir() const { return dir_; }
  fs::path Game() const { return dir_ / "game"; }
  // Left in place for a look after a failed run.
  void Keep() { keep_ = true; }

 private:
  fs::path dir_;
  bool keep_ = false;
};

// The dedicated server as a child process.
class ServerProcess {
 public:
  ServerProcess() = default;
  // The child is killed only while it is still unreaped; waitpid then reaps it, so no zombie
  // outlives the test.
  ~ServerProcess() {
    if (running_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool Start(const Workspace& workspace, uint16_t port) {
    const std::string game = workspace.Game().string();
    const std::string portText = std::to_string(port);
    const std::string maxText = std::to_string(kMaxPlayers);
    // argv[0] is "game", matching the name of the link or copy in the workspace.
    std::vector<std::string> words = {"game", "-headless", "-dedicated", "-map", "Save2",
                                      "-localport", portText, "-maxplayers", maxText, "-steptimes",
                                      kStepTimesFile,
                                      // Every client joins from one address.
                                      "-nologinlimits"};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server writes error.log and Chatlog.txt beside itself, where its
    // content is.
    posix_spawn_file_actions_addchdir_np(&actions, workspace.Dir().c_str());
    // File actions run in order, so this relative path opens after the chdir and server.log lands
    // in the workspace; stdout then goes to the file.
    posix_spawn_file_actions_addopen(&actions, 1, "server.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Stderr is pointed at the same file, so both streams end up in server.log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&pid_, game.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Stays false when the spawn fails, so Ended, Stop and the destructor never signal or wait on
    // an unset pid.
    running_ = failed == 0;
    return running_;
  }

  // How the process ended, once it has; nothing while it runs.
  std::optional<std::string> Ended() {
    // A process can be reaped only once, so after the first report the stored description is
    // returned on every later call.
    if (!running_) return ending_;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, which gives nullopt here.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    running_ = false;
    ending_ = Describe(status);
    // Clean means a normal exit with status 0; ending by a signal or with any other status counts
    // as not clean.
    exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ending_;
  }

  // SIGTERM, a bounded wait, then SIGKILL.
  std::string Stop(double seconds) {
    // A process already ended returns its stored ending without being signalled again.
    if (!running_) return ending_;
    kill(pid_, SIGTERM);
    const auto until = SteadyClock::now() + std::chrono::duration<double>(seconds);
    // Ended is polled every 20 ms until the deadline; a child that leaves in time keeps its real
    // exit description.
    while (SteadyClock::now() < until) {
      if (Ended()) return ending_;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After the deadline the process is killed and reaped; exitedCleanly_ stays false, so main
    // reports the server as not exiting cleanly.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    running_ = false;
    ending_ = "did not stop within " + std::to_string(static_cast<int>(seconds)) +
              " s of SIGTERM; killed";
    return ending_;
  }

  bool ExitedCleanly() const { return exitedCleanly_; }

  // Resident memory in KiB from /proc, -1 when unreadable.
  long RssKiB() const { return bench::RssKiB(pid_); }
  // User plus system CPU time in clock ticks, -1 when unreadable.
  long long CpuTicks() const { return bench::CpuTicks(pid_); }

 private:
  static std::string Describe(int status) {
    // For example, a normal exit with 0 reads "exited with status 0", and SIGKILL reads "killed by
    // signal 9".
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with wait status " + std::to_string(status);
  }

  // Stays -1 until Start succeeds; running_ guards every use of it.
  pid_t pid_ = -1;
  bool running_ = false;
  bool exitedCleanly_ = false;
  std::string ending_;
};

// Datagrams the kernel dropped on each local UDP port because the socket's
// receive buffer was full (the last column of /proc/net/udp).
std::map<uint16_t, uint64_t> UdpDrops() {
  std::map<uint16_t, uint64_t> drops;
  std::ifstream table("/proc/net/udp");
  std::string line;
  // The first line of the file is a heading, and it is read and discarded here.
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, last, field;
    fields >> slot >> local;
    while (fields >> field) last = field;
    const size_t colon = local.find(':');
    // Lines without a port or without any field after the address are skipped rather than parsed.
    if (colon == std::string::npos || last.empty()) continue;
    // The local address is hex "IP:PORT", so the port is parsed in base 16; for example
    // "0100007F:1F90" gives port 8080.
    const auto port = static_cast<uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
    // Lines for the same port on different addresses add together.
    drops[port] += std::stoull(last);
  }
  return drops;
}

// Every endpoint, including the one used for queries, gets the same remote address, so its sends
// go to the server's port on loopback.
std::unique_ptr<TNetwork> OpenEndpoint(uint16_t serverPort) {
  auto network = std::make_unique<TNetwork>(false, 0, 0, static_cast<int32_t>(kBudget),
                                            std::make_unique<platform::PosixUdpEndpoint>());
  network->SetRemote(kLoopback, serverPort);
  return network;
}

// A port nobody listens on right now: bind to any, note it, let it go.
uint16_t FreePort() {
  platform::PosixUdpEndpoint probe;
  std::string error;
  // The probe's socket closes when it leaves scope, so the returned port is free for the server to
  // bind next.
  if (!probe.Bind(0, error)) throw std::runtime_error("no free UDP port: " + error);
  return probe.LocalPort();
}

// A client moves from Waiting to Queued (CLIENT_JOIN sent), then to Joining (SERVER_JOIN_ACCEPT),
// then to Joined; Leave sets Left, and a denial sets Refused.
enum class Phase { Waiting, Queued, Joining, Joined, Left, Refused };

struct Client {
  std::string name;
  std::string password;
  std::unique_ptr<TNetwork> net;
  Phase phase = Phase::Waiting;
  uint16_t slot = 0;
  int joinsSent = 0;
  // Whether each action code is held down, indexed by the action's byte; it is cleared on every
  // join.
  std::array<bool, 256> pressed{};
  double nextJoin = -1;  // when to send CLIENT_JOIN; negative: never again
  double joinSentAt = 0;
  double admittedAt = 0;
  // Stays -1 until the first SERVER_QUEUE_POSITION arrives, which main then counts as silent.
  double lastQueueNotice = -1;
  // The join step last sent and when: repeated after kStepRepeatSeconds
  // without progress, as our client does.
  uint8_t step = 0;
  double stepSentAt = 0;
  // Test-clock times of the client's next key change and next chat line; set when the join
  // finishes.
  double nextKey = 0;
  double nextChat = 0;
  int chatLines = 0;
  int chatLinesEchoed = 0;  // the highest own line that came back
};

struct Stats {
  // Indexed by the message type byte: sent is filled by Count, and received by Handle and
  // DrainQuery.
  std::array<uint64_t, 256> sent{};
  std::array<uint64_t, 256> received{};
  int joinAttempts = 0;
  int rejoinAttempts = 0;
  int admitted = 0;
  int completed = 0;
  int rejoinsCompleted = 0;
  int stepRepeats = 0;
  int leaves = 0;
  std::map<std::string, int> joinedBy;  // which message showed the join finished
  int ownNameMismatches = 0;
  uint64_t keysSent = 0;
  uint64_t keyEchoes = 0;
  uint64_t chatsSent = 0;
  uint64_t chatEchoes = 0;
  uint64_t chatDuplicates = 0;
  // Datagrams from any address or port other than the server's, which are ignored.
  uint64_t foreignSource = 0;
  // Keyed by the denial type followed by the text the server sent with it.
  std::map<std::string, int> denials;
  std::vector<double> joinWaits;      // CLIENT_JOIN to the join's end
  std::vector<double> joinTransfers;  // SERVER_JOIN_ACCEPT to the join's end
};

struct ServerWatch {
  long rssStart = -1;
  long rssPeak = -1;
  long rssEnd = -1;
  std::vector<long> rssSamples;  // one a second
  // Test-clock time of the last SERVER_INFO; CheckServerSilence measures from it.
  double lastInfoAt = 0;
  double longestSilence = 0;
  // Stays -1 until a SERVER_INFO arrives; Run resets it to -1 to wait for a fresh one after the
  // departures.
  int lastPlayers = -1;
  int lastMaximum = -1;
  std::string lastMap;
  // Set at the first failure; the loops in WaitForServer and Run stop on it, and main reports it.
  std::optional<std::string> fault;
};

class LoadTest {
 public:
  LoadTest(double seconds, int clientCount, uint16_t port, ServerProcess& server)
      : seconds_(seconds), port_(port), server_(server), random_(20240611u) {
    // A separate endpoint only for SERVER_QUERY, so SERVER_INFO replies never mix with any
    // client's traffic.
    query_ = OpenEndpoint(port_);
    clients_.resize(static_cast<size_t>(clientCount));
    for (int i = 0; i < clientCount; ++i) {
      Client& client = clients_[static_cast<size_t>(i)];
      char name[16];
      // Gives names Load000 to Load255; the password is derived from the name.
      std::snprintf(name, sizeof name, "Load%03d", i);
      client.name = name;
      client.password = "pw-" + client.name;
      client.net = OpenEndpoint(port_);
      client.nextJoin = i * kJoinStagger;
    }
  }

  // Waits (bounded) until the server answers SERVER_QUERY.
  bool WaitForServer(double limit) {
    // The test clock restarts here, so limit counts seconds from this call.
    start_ = SteadyClock::now();
    double lastQuery = -1;
    while (Now() < limit) {
      if (auto ended = server_.Ended()) {
        watch_.fault = "server " + *ended + " during startup";
        return false;
      }
      if (Now() - lastQuery >= 0.2) {
        SendQuery();
        lastQuery = Now();
      }
      // Ready only once something arrived and a SERVER_INFO has set lastPlayers to 0 or more.
      if (WaitAndDrain(20) && watch_.lastPlayers >= 0) return true;
    }
    watch_.fault = "server did not answer SERVER_QUERY within " +
                   std::to_string(static_cast<int>(limit)) + " s of its start";
    return false;
  }

  // One pass of the run: the once-a-second sample and query, every
  // client's script, and what arrived.
  void Pass(double& nextSecond) {
    const double now = Now();
    if (now >= nextSecond) {
      // The deadline advances by one interval rather than from now, so a late pass brings the next
      // sample sooner; each pass takes at most one sample.
      nextSecond += kQueryInterval;
      SampleServer();
      SendQuery();
    }
    // A server that has ended becomes a fault, and the pass returns before any client script runs.
    if (auto ended = server_.Ended()) {
      watch_.fault = "server " + *ended + " at " + Seconds(Now());
      return;
    }
    for (Client& client : clients_) Script(client, now);
    // Waits at most 5 ms for traffic, which keeps a pass short enough for the clients' timers.
    WaitAndDrain(5);
    CheckServerSilence();
  }

  size_t Settled() const {
    // Left, Queued and Joining do not count as settled; during the join phase no client has left
    // yet.
    return static_cast<size_t>(std::count_if(clients_.begin(), clients_.end(), [](const Client& c) {
      return c.phase == Phase::Joined || c.phase == Phase::Refused;
    }));
  }

  static uint64_t Total(const std::array<uint64_t, 256>& counts) {
    uint64_t total = 0;
    for (const uint64_t count : counts) total += count;
    return total;
  }

  void Run() {
    start_ = SteadyClock::now();
    // With the clock restarted, setting this to 0 measures the first silence from the start of
    // Run.
    watch_.lastInfoAt = 0;
    watch_.rssStart = watch_.rssPeak = server_.RssKiB();
    double nextSecond = 0;
    // 1. Every client joins; those in the game play while the rest come.
    while (!watch_.fault && Now() < kJoinLimit && Settled() < clients_.size()) Pass(nextSecond);
    joinSeconds_ = Now();
    if (watch_.fault) return;
    // 2. Everyone plays.
    const double playStart = Now();
    // CPU and memory are read at the start of play, so CpuTicksUsed covers only the play phase.
    cpuStart_ = server_.CpuTicks();
    rssPlayStart_ = server_.RssKiB();
    // Counts both directions as this side sees them, so the difference gives the datagrams of the
    // play phase.
    const uint64_t datagramsBefore = Total(stats_.sent) + Total(stats_.received);
    while (!watch_.fault && Now() < playStart + seconds_) Pass(nextSecond);
    runSeconds_ = Now() - playStart;
    cpuEnd_ = server_.CpuTicks();
    playDatagrams_ = Total(stats_.sent) + Total(stats_.received) - datagramsBefore;
    if (watch_.fault) return;

    // The end: every player in the game leaves; queued ones just stop.
    for (Client& client : clients_) {
      // Clients still queued or mid-join are not told to leave; their replies are still handled
      // during the drain, so some finish joining then.
      if (client.phase == Phase::Joined) Leave(client);
    }
    const double drainUntil = Now() + kDrainSeconds;
    while (Now() < drainUntil) WaitAndDrain(20);
    // A fresh SERVER_INFO after the departures, bounded.
    watch_.lastPlayers = -1;
    const double queryUntil = Now() + 3.0;
    double lastQuery = -1;
    // Asks every 0.5 s for up to 3 s.
    while (Now() < queryUntil && watch_.lastPlayers < 0) {
      if (Now() - lastQuery >= 0.5) {
        SendQuery();
        lastQuery = Now();
      }
      WaitAndDrain(20);
    }
    if (watch_.lastPlayers < 0) watch_.fault = "no SERVER_INFO after the clients left";
    watch_.rssEnd = server_.RssKiB();
    // The peak includes the end reading, since the last sample may be older.
    watch_.rssPeak = std::max(watch_.rssPeak, watch_.rssEnd);
    CountDrops();
  }

  // Receive-buffer overflows so far: on the clients' sockets and the server's.
  void CountDrops() {
    // The table's counts build up over each socket's life, so this is every drop on these ports up
    // to now.
    const std::map<uint16_t, uint64_t> drops = UdpDrops();
    const auto on = [&](uint16_t port) {
      const auto found = drops.find(port);
      // A port missing from the table counts as no drops.
      return found == drops.end() ? uint64_t{0} : found->second;
    };
    clientDrops_ = on(static_cast<uint16_t>(query_->LocalPort));
    for (const Client& client : clients_) {
      clientDrops_ += on(static_cast<uint16_t>(client.net->LocalPort));
    }
    serverDrops_ = on(port_);
  }
  uint64_t ClientDrops() const { return clientDrops_; }
  uint64_t ServerDrops() const { return serverDrops_; }

  const Stats& Counts() const { return stats_; }
  const ServerWatch& Watch() const { return watch_; }
  const std::vector<Client>& Clients() const { return clients_; }
  const std::set<std::string>& Departed() const { return departed_; }
  double RunSeconds() const { return runSeconds_; }
  double JoinSeconds() const { return joinSeconds_; }
  long RssAtPlayStart() const { return rssPlayStart_; }
  uint64_t PlayDatagrams() const { return playDatagrams_; }
  long long CpuTicksUsed() const { return cpuEnd_ - cpuStart_; }

  // For example, 12.345 gives "12.3 s".
  static std::string Seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
  }

 private:
  // Seconds since start_, which WaitForServer and Run each reset.
  double Now() const { return std::chrono::duration<double>(SteadyClock::now() - start_).count(); }

  double Uniform(double low, double high) {
    // A new distribution is made for each call, but all calls draw from the one shared generator.
    return std::uniform_real_distribution<double>(low, high)(random_);
  }

  // Only outgoing messages are counted here; incoming ones are counted where they are handled.
  void Count(uint8_t type) { ++stats_.sent[type]; }

  void SendQuery() {
    query_->SendBare(SERVER_QUERY);
    Count(SERVER_QUERY);
  }

  void SampleServer() {
    const long rss = server_.RssKiB();
    // A negative reading means /proc could not be read, so it is neither stored nor used for the
    // peak.
    if (rss < 0) return;
    watch_.rssSamples.push_back(rss);
    watch_.rssPeak = std::max(watch_.rssPeak, rss);
  }

  void CheckServerSilence() {
    const double silence = Now() - watch_.lastInfoAt;
    watch_.longestSilence = std::max(watch_.longestSilence, silence);
    // For example, a last SERVER_INFO at 10.0 s and a pass at 15.2 s give 5.2 s of silence, which
    // is a fault.
    if (silence > kServerSilenceLimit) {
      watch_.fault = "server stopped answering SERVER_QUERY: silent for " + Seconds(silence) +
                     " at " + Seconds(Now());
    }
  }

  // What a client does of its own accord at this moment.
  void Script(Client& client, double now) {
    switch (client.phase) {
      case Phase::Waiting:
      case Phase::Left:
        // Left clients have nextJoin set to -1, so only Waiting clients ever reach this branch and
        // send.
        if (client.nextJoin >= 0 && now >= client.nextJoin) {
          client.net->Connect(kLoopback, port_);
          // Connect is counted as a CLIENT_JOIN, and its time starts the repeat timer.
          Count(CLIENT_JOIN);
          client.step = CLIENT_JOIN;
          client.stepSentAt = now;
          // joinsSent is read before the increment, so only a client's first join counts as a
          // first attempt.
          ++(client.joinsSent == 0 ? stats_.joinAttempts : stats_.rejoinAttempts);
          ++client.joinsSent;
          client.phase = Phase::Queued;
          client.joinSentAt = now;
          // A new join starts with no keys held, so the first pick of any action sends KEY_DOWN.
          client.pressed = {};
        }
        break;
      case Phase::Queued:
      case Phase::Joining:
        // A queued or joining client with no progress for 2 s sends its current step again;
        // SendJoinStep then restarts the timer.
        if (now - client.stepSentAt >= kStepRepeatSeconds) {
          ++stats_.stepRepeats;
          SendJoinStep(client, client.step, now);
        }
        break;
      case Phase::Joined:
        if (now >= client.nextKey) {
          // The next key change comes 0.3 to 1.0 s later.
          client.nextKey = now + Uniform(0.3, 1.0);
          const uint8_t action = kPlayActions[std::uniform_int_distribution<size_t>(
              0, kPlayActions.size() - 1)(random_)];
          // Each pick toggles the action: the first pick presses it, and the next pick of the same
          // action releases it.
          client.pressed[action] = !client.pressed[action];
          client.net->SendKey(client.pressed[action], client.slot, action);
          Count(client.pressed[action] ? KEY_DOWN : KEY_UP);
          ++stats_.keysSent;
        }
        if (now >= client.nextChat) {
          client.nextChat = now + Uniform(2.0, 6.0);
          client.net->SendChat(client.slot,
                               client.name + " says line " + std::to_string(++client.chatLines));
          Count(CHAT);
          ++stats_.chatsSent;
        }
        break;
      default:
        break;
    }
  }

  void SendJoinStep(Client& client, uint8_t step, double now) {
    TNetwork& net = *client.net;
    switch (step) {
      case CLIENT_JOIN:
        net.SendBare(CLIENT_JOIN);
        break;
      case CLIENT_LOGIN:
        net.SendClientLogin(client.slot, client.name, client.password);
        break;
      case CLIENT_MAXDOWN:
        net.SendClientMaxDown(client.slot, kBudget);
        break;
      default:
        // The remaining steps, CLIENT_REQUEST_ALL and CLIENT_REQUEST_PLAYERS, carry only the slot.
        net.SendSlotMessage(static_cast<TMessageType>(step), client.slot);
        break;
    }
    Count(step);
    // The step and time are recorded here, and Handle checks each reply against the step last
    // sent.
    client.step = step;
    client.stepSentAt = now;
  }

  void Leave(Client& client) {
    client.net->SendSlotMessage(CLIENT_DISCONNECT, client.slot);
    Count(CLIENT_DISCONNECT);
    ++stats_.leaves;
    // The name is recorded so its player file is checked after the server stops.
    departed_.insert(client.name);
    client.phase = Phase::Left;
    // The client will never join again, since Script sends CLIENT_JOIN only when nextJoin is 0 or
    // more.
    client.nextJoin = -1;
  }

  // A real client is in the game once its own player arrives; the later
  // messages also prove it when that one was lost on the way.
  void Joined(Client& client, double now, const char* evidence) {
    client.phase = Phase::Joined;
    ++stats_.completed;
    ++stats_.joinedBy[evidence];
    if (client.joinsSent > 1) ++stats_.rejoinsCompleted;
    // The wait counts from the latest CLIENT_JOIN, so a rejoin is timed from its own attempt, not
    // the first.
    stats_.joinWaits.push_back(now - client.joinSentAt);
    stats_.joinTransfers.push_back(now - client.admittedAt);
    // Play starts soon but at random times: keys after 0.1 to 1.0 s, chat after 1 to 4 s.
    client.nextKey = now + Uniform(0.1, 1.0);
    client.nextChat = now + Uniform(1.0, 4.0);
  }

  // Polls every socket once (bounded by the timeout) and handles all that
  // is pending. True when anything arrived.
  bool WaitAndDrain(int timeoutMs) {
    // Rebuilt on every call: entry 0 is the query socket, and entry i + 1 belongs to client i.
    pollFds_.clear();
    pollFds_.push_back({query_->Descriptor(), POLLIN, 0});
    for (const Client& client : clients_) pollFds_.push_back({client.net->Descriptor(), POLLIN, 0});
    // A timeout or a poll error both return false without reading anything.
    if (poll(pollFds_.data(), pollFds_.size(), timeoutMs) <= 0) return false;
    bool any = false;
    if (pollFds_[0].revents & POLLIN) any |= DrainQuery();
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (pollFds_[i + 1].revents & POLLIN) any |= Drain(clients_[i]);
    }
    return any;
  }

  bool FromServer(const TReceivedDatagram& datagram) {
    if (datagram.Host == kLoopback && datagram.Port == port_) return true;
    ++stats_.foreignSource;
    return false;
  }

  bool DrainQuery() {
    bool any = false;
    // Reads until nothing is waiting, so one wake-up handles every queued reply.
    while (auto datagram = query_->Receive()) {
      any = true;
      if (datagram->Length == 0 || !FromServer(*datagram)) continue;
      const uint8_t* data = query_->Buffer.data();
      ++stats_.received[data[0]];
      if (data[0] != SERVER_INFO || datagram->Length < 5) continue;
      watch_.lastPlayers = U16(data + 1);
      watch_.lastMaximum = U16(data + 3);
      // SERVER_INFO holds the type, a word of players, a word for the maximum, and the map name to
      // the end; a 10-byte datagram gives a 5-byte name.
      watch_.lastMap.assign(reinterpret_cast<const char*>(data + 5), datagram->Length - 5);
      watch_.lastInfoAt = Now();
    }
    return any;
  }

  bool Drain(Client& client) {
    bool any = false;
    while (auto datagram = client.net->Receive()) {
      any = true;
      // Empty datagrams and those from other sources are skipped without reaching the protocol.
      if (datagram->Length == 0 || !FromServer(*datagram)) continue;
      Handle(client, client.net->Buffer.data(), datagram->Length);
    }
    return any;
  }

  // The client side of the protocol, as far as a scripted player needs it.
  void Handle(Client& client, const uint8_t* data, size_t length) {
    const uint8_t type = data[0];
    ++stats_.received[type];
    TNetwork& net = *client.net;
    const double now = Now();
    const bool hasSlot = length >= 3;
    // Bytes 1 and 2 hold the slot when present; shorter messages get slot 0 and fail every slot
    // check.
    const uint16_t slot = hasSlot ? U16(data + 1) : 0;
    switch (type) {
      case SERVER_JOIN_ACCEPT:
        // Only a queued client takes an accept, so a repeated SERVER_JOIN_ACCEPT cannot reset a
        // join already under way.
        if (client.phase != Phase::Queued || !hasSlot) break;
        client.slot = slot;
        client.phase = Phase::Joining;
        client.admittedAt = now;
        ++stats_.admitted;
        SendJoinStep(client, CLIENT_LOGIN, now);
        break;
      case SERVER_LOGIN_ACCEPT:
        // A late copy of this reply after the client moved on fails the step check, so a step is
        // never sent twice from one reply.
        if (client.phase != Phase::Joining || client.step != CLIENT_LOGIN) break;
        SendJoinStep(client, CLIENT_MAXDOWN, now);
        break;
      case SERVER_MAPNAME:
        if (client.phase != Phase::Joining || client.step != CLIENT_MAXDOWN) break;
        SendJoinStep(client, CLIENT_REQUEST_ALL, now);
        break;
      case SERVER_OBJECT:
        // A transfer under way is progress.
        if (client.phase == Phase::Joining && client.step == CLIENT_REQUEST_ALL) {
          // Refreshing the timer during a long object transfer keeps the 2-s repeat from resending
          // CLIENT_REQUEST_ALL.
          client.stepSentAt = now;
        }
        break;
      case SERVER_ALL_SENT:
        if (client.phase != Phase::Joining || client.step != CLIENT_REQUEST_ALL) break;
        SendJoinStep(client, CLIENT_REQUEST_PLAYERS, now);
        break;
      case SERVER_PLAYER:
        if (client.phase == Phase::Joining && client.step == CLIENT_REQUEST_PLAYERS) {
          client.stepSentAt = now;
        }
        break;
      case SERVER_NEW_PLAYER:
        if (client.phase != Phase::Joining || !hasSlot || slot != client.slot) break;
        // A short record or a wrong name still finishes the join, but it is counted so main can
        // report it.
        if (length < 3 + kPlayerRecordSize || RecordName(data + 3) != client.name) {
          ++stats_.ownNameMismatches;
        }
        Joined(client, now, "own SERVER_NEW_PLAYER");
        break;
      case SERVER_JOIN_DONE:
        // Unlike the other two proofs, this one checks no slot.
        if (client.phase == Phase::Joining) Joined(client, now, "SERVER_JOIN_DONE alone");
        break;
      case SERVER_PLAYER_STATE:
        // States go only to players in the game and name only occupied slots.
        if (client.phase == Phase::Joining && hasSlot && slot == client.slot) {
          Joined(client, now, "SERVER_PLAYER_STATE alone");
        }
        break;
      case SERVER_QUEUE_POSITION:
        client.lastQueueNotice = now;
        // Each queue notice restarts the repeat timer, so a waiting client does not resend
        // CLIENT_JOIN while it is told its position.
        if (client.phase == Phase::Queued) client.stepSentAt = now;
        // As our client does: a waiting peer that never speaks is dropped
        // after the silence limit, however patient it is.
        if (client.phase == Phase::Queued) {
          // It has no slot yet, so it sends slot 0.
          net.SendSlotMessage(CLIENT_ALIVE, 0);
          Count(CLIENT_ALIVE);
        }
        break;
      case DENY_JOIN:
      case DENY_LOGIN:
        // The text runs from byte 1 to the end; a refused client stops, since Script does nothing
        // in that phase.
        ++stats_.denials[(type == DENY_JOIN ? "DENY_JOIN: " : "DENY_LOGIN: ") +
                         std::string(reinterpret_cast<const char*>(data + 1), length - 1)];
        client.phase = Phase::Refused;
        break;
      case SERVER_PING:
        // Only a client still in the game answers; one that left is gone.
        if (client.phase != Phase::Joined) break;
        net.SendSlotMessage(CLIENT_ALIVE, client.slot);
        Count(CLIENT_ALIVE);
        break;
      case KEY_DOWN:
      case KEY_UP:
        // Only relays naming this client's own slot count as echoes of its keys.
        if (client.phase == Phase::Joined && hasSlot && slot == client.slot) ++stats_.keyEchoes;
        break;
      case CHAT:
        if (client.phase == Phase::Joined && hasSlot && slot == client.slot) {
          // Lines are numbered, so a second copy is told from a first.
          const std::string text(reinterpret_cast<const char*>(data + 3), length - 3);
          const int line = std::atoi(text.c_str() + text.rfind(' ') + 1);
          if (line > client.chatLinesEchoed) {
            client.chatLinesEchoed = line;
            ++stats_.chatEchoes;
          } else {
            ++stats_.chatDuplicates;
          }
        }
        break;
      default:
        break;
    }
  }

  double seconds_;
  uint16_t port_;
  // A reference: the ServerProcess must outlive this test object.
  ServerProcess& server_;
  std::mt19937 random_;
  SteadyClock::time_point start_ = SteadyClock::now();
  std::unique_ptr<TNetwork> query_;
  std::vector<Client> clients_;
  std::vector<pollfd> pollFds_;
  std::set<std::string> departed_;
  Stats stats_;
  ServerWatch watch_;
  // Results that main reads through the accessors after Run returns.
  double runSeconds_ = 0;
  double joinSeconds_ = 0;
  long rssPlayStart_ = -1;
  uint64_t playDatagrams_ = 0;
  long long cpuStart_ = 0;
  long long cpuEnd_ = 0;
  uint64_t clientDrops_ = 0;
  uint64_t serverDrops_ = 0;
};

struct FileCheck {
  int checked = 0;
  int intact = 0;
  std::vector<std::string> faults;
};

// Every departed player's file: present, one record long, a player record,
// and carrying the login name.
FileCheck CheckPlayerFiles(const fs::path& dir, const std::set<std::string>& names) {
  FileCheck check;
  // Checks run in order, and only the first failure of each file is recorded.
  for (const std::string& name : names) {
    ++check.checked;
    const fs::path path = dir / "Players" / (name + ".plr");
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      check.faults.push_back(name + ": missing");
      continue;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    // The file must hold exactly one player record and nothing more.
    if (bytes.size() != kPlayerRecordSize) {
      check.faults.push_back(name + ": " + std::to_string(bytes.size()) + " bytes");
      continue;
    }
    // Bytes 0 and 1 hold the class code, which must be 1.
    if (U16(bytes.data()) != 1) {
      check.faults.push_back(name + ": class code " + std::to_string(U16(bytes.data())));
      continue;
    }
    if (RecordName(bytes.data()) != name) {
      check.faults.push_back(name + ": name field holds \"" + RecordName(bytes.data()) + "\"");
      continue;
    }
    ++check.intact;
  }
  return check;
}

// The lines of a log the server wrote into its folder; none when absent.
std::vector<std::string> LogLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  // A missing file yields no lines instead of an error.
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

std::string Percentiles(std::vector<double> values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    // The index is share x (n - 1) truncated: with 4 values the median takes index 1, the lower of
    // the two middle values.
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
  };
  char text[96];
  std::snprintf(text, sizeof text, "min %.2f s, median %.2f s, max %.2f s", values.front(), at(0.5),
                values.back());
  return text;
}

void PrintTraffic(const char* title, const std::array<uint64_t, 256>& counts) {
  uint64_t total = 0;
  for (const uint64_t count : counts) total += count;
  std::printf("%s: %llu datagrams\n", title, static_cast<unsigned long long>(total));
  for (int type = 0; type < 256; ++type) {
    if (counts[static_cast<size_t>(type)] == 0) continue;
    // Message types with no known layout print as "unknown".
    const auto* layout = FindMessage(static_cast<uint8_t>(type));
    std::printf("  %-24s %10llu\n", layout != nullptr ? layout->name : "unknown",
                static_cast<unsigned long long>(counts[static_cast<size_t>(type)]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const int clientCount = argc > 2 ? std::atoi(argv[2]) : kMaxPlayers;
  const fs::path gameExe = argc > 3 ? fs::path(argv[3]) : fs::path(GAME_EXE);
  // atof and atoi return 0 for text that is not a number, so such arguments fail this check too.
  if (seconds <= 0 || clientCount <= 0 || clientCount > kMaxPlayers) {
    std::fprintf(stderr, "usage: load_test [seconds > 0] [clients 1..%d] [game]\n", kMaxPlayers);
    return 2;
  }

  try {
    // The workspace is declared before the server, so on any exit the server is killed before its
    // folder is removed.
    Workspace workspace(gameExe);
    const uint16_t port = FreePort();
    ServerProcess server;
    if (!server.Start(workspace, port)) {
      std::fprintf(stderr, "cannot start %s\n", workspace.Game().c_str());
      return 2;
    }
    LoadTest test(seconds, clientCount, port, server);
    // On failure the folder is kept, so server.log can be read.
    if (!test.WaitForServer(15.0)) {
      workspace.Keep();
      std::fprintf(stderr, "FAULT: %s (files in %s)\n", test.Watch().fault->c_str(),
                   workspace.Dir().c_str());
      return 1;
    }
    std::printf("server %s up on UDP port %u; %d clients for %.0f s\n", workspace.Game().c_str(),
                port, clientCount, seconds);
    test.Run();
    // The server is stopped before its player files and logs are read, so they are read only after
    // it has ended.
    const std::string ending = server.Stop(10.0);
    const FileCheck files = CheckPlayerFiles(workspace.Dir(), test.Departed());

    const Stats& stats = test.Counts();
    const ServerWatch& watch = test.Watch();
    int queued = 0, joining = 0, joined = 0, silentQueued = 0;
    std::vector<const Client*> stuck;
    for (const Client& client : test.Clients()) {
      if (client.phase == Phase::Queued) {
        ++queued;
        // A client that never got a queue notice has -1 here, so it counts as silent.
        if (client.lastQueueNotice < test.RunSeconds() - 3.0) ++silentQueued;
      }
      if (client.phase == Phase::Joining) {
        // A join takes two ticks; one begun well before the end should be done.
        if (client.admittedAt < test.RunSeconds() - kJoinGrace) {
          stuck.push_back(&client);
        } else {
          ++joining;
        }
      }
      if (client.phase == Phase::Joined) ++joined;
    }
    // Joins the server began (SERVER_JOIN_ACCEPT) early enough to finish.
    const int judged = stats.admitted - joining;
    const double share = judged > 0 ? static_cast<double>(stats.completed) / judged : 0.0;

    const int clientsIn = static_cast<int>(
        std::count_if(test.Clients().begin(), test.Clients().end(), [&](const Client& c) {
          // Clients still in the game count as in, and so do those that left after playing.
          return c.phase == Phase::Joined || test.Departed().count(c.name);
        }));
    std::printf("\nall in: %d of %d clients in the game after %.1f s (limit %.0f s)\n", clientsIn,
                clientCount, test.JoinSeconds(), kJoinLimit);
    std::printf("run: %.1f s of play by everyone in the game, then every one left\n",
                test.RunSeconds());
    std::printf(
        "joins: %d first attempts + %d rejoins sent CLIENT_JOIN; %d admitted "
        "(SERVER_JOIN_ACCEPT); %d completed (in the game), %d of them rejoins\n",
        stats.joinAttempts, stats.rejoinAttempts, stats.admitted, stats.completed,
        stats.rejoinsCompleted);
    std::printf("  completed / admitted-and-finishable: %d / %d = %.1f %%\n", stats.completed,
                judged, 100.0 * share);
    std::printf("  join steps repeated after %.0f s without an answer: %d\n", kStepRepeatSeconds,
                stats.stepRepeats);
    const int attempts = stats.joinAttempts + stats.rejoinAttempts;
    std::printf(
        "  completed / sent CLIENT_JOIN: %d / %d = %.1f %% (the server admits one peer at "
        "a time)\n",
        stats.completed, attempts, 100.0 * stats.completed / std::max(1, attempts));
    std::printf(
        "  at the end: %d still waiting in the join queue (%d without a queue notice in the last "
        "3 s), %d mid-join, %d stuck mid-join (admitted over %.0f s before the end), %d finished "
        "joining during the final drain (not departed)\n",
        queued, silentQueued, joining, static_cast<int>(stuck.size()), kJoinGrace, joined);
    for (size_t i = 0; i < stuck.size() && i < 10; ++i) {
      std::printf("    stuck: %s slot %u, admitted at %.1f s, join %d of this client\n",
                  stuck[i]->name.c_str(), stuck[i]->slot, stuck[i]->admittedAt,
                  stuck[i]->joinsSent);
    }
    for (const auto& [evidence, count] : stats.joinedBy) {
      std::printf("  joins seen finished through %s: %d\n", evidence.c_str(), count);
    }
    std::printf("  wait from CLIENT_JOIN to in the game: %s\n",
                Percentiles(stats.joinWaits).c_str());
    std::printf("  transfer from SERVER_JOIN_ACCEPT to in the game: %s\n",
                Percentiles(stats.joinTransfers).c_str());
    std::printf("  own SERVER_NEW_PLAYER with a wrong name: %d\n", stats.ownNameMismatches);
    for (const auto& [text, count] : stats.denials) {
      std::printf("  refused %d x %s\n", count, text.c_str());
    }
    std::printf(
        "play: %llu key changes sent, %llu relays of them came back to their sender; %llu chat "
        "lines sent, %llu came back (%llu second copies); %d departures\n",
        static_cast<unsigned long long>(stats.keysSent),
        static_cast<unsigned long long>(stats.keyEchoes),
        static_cast<unsigned long long>(stats.chatsSent),
        static_cast<unsigned long long>(stats.chatEchoes),
        static_cast<unsigned long long>(stats.chatDuplicates), stats.leaves);
    PrintTraffic("messages sent by the clients", stats.sent);
    PrintTraffic("messages received by the clients", stats.received);
    if (stats.foreignSource > 0) {
      std::printf("  %llu datagrams from other sources ignored\n",
                  static_cast<unsigned long long>(stats.foreignSource));
    }
    std::printf(
        "datagrams dropped by full receive buffers: %llu at the clients, %llu at the server\n",
        static_cast<unsigned long long>(test.ClientDrops()),
        static_cast<unsigned long long>(test.ServerDrops()));
    std::printf("server memory (VmRSS): start %ld KiB, peak %ld KiB, end %ld KiB\n", watch.rssStart,
                watch.rssPeak, watch.rssEnd);
    std::printf("  samples every 10 s:");
    // Samples are taken once a second, so every tenth one is printed.
    for (size_t i = 0; i < watch.rssSamples.size(); i += 10) {
      std::printf(" %ld", watch.rssSamples[i]);
    }
    std::printf("\n");
    std::printf(
        "server CPU: %.1f s over %.1f s (%.0f %% of one core); longest SERVER_INFO "
        "silence %.2f s\n",
        static_cast<double>(test.CpuTicksUsed()) / static_cast<double>(sysconf(_SC_CLK_TCK)),
        test.RunSeconds(),
        100.0 * static_cast<double>(test.CpuTicksUsed()) /
            static_cast<double>(sysconf(_SC_CLK_TCK)) / test.RunSeconds(),
        watch.longestSilence);
    const double cpuShare = static_cast<double>(test.CpuTicksUsed()) /
                            static_cast<double>(sysconf(_SC_CLK_TCK)) /
                            std::max(0.001, test.RunSeconds());
    std::printf(
        "during the play: %.0f datagrams/s through the server (%llu in %.1f s), server "
        "memory %ld KiB at its start\n",
        static_cast<double>(test.PlayDatagrams()) / std::max(0.001, test.RunSeconds()),
        static_cast<unsigned long long>(test.PlayDatagrams()), test.RunSeconds(),
        test.RssAtPlayStart());
    std::printf("goal: server under %.0f %% of one core: %s (%.0f %%)\n", 100 * kCpuGoalShare,
                cpuShare < kCpuGoalShare ? "met" : "NOT met", 100 * cpuShare);
    std::printf("last SERVER_INFO: %d players (slots + queue), maximum %d, map \"%s\"\n",
                watch.lastPlayers, watch.lastMaximum, watch.lastMap.c_str());
    std::printf("server after SIGTERM: %s\n", ending.c_str());
    const std::vector<std::string> stepTimes = LogLines(workspace.Dir() / kStepTimesFile);
    std::printf("server step times over its whole run (%s):\n", kStepTimesFile);
    double latestMs = -1;
    for (const std::string& line : stepTimes) {
      std::printf("  %s\n", line.c_str());
      const size_t max = line.rfind("max ");
      // Only lines starting with "late" that contain "max " are used, and the last such line wins;
      // for example "late ... max 31.2" gives 31.2 ms.
      if (line.rfind("late", 0) == 0 && max != std::string::npos) {
        latestMs = std::atof(line.c_str() + max + 4);
      }
    }
    if (latestMs < 0) {
      std::printf("FAULT: the server wrote no step times\n");
    } else {
      std::printf("goal: no step later than %.0f ms: %s (latest %.1f ms)\n", kStepGoalMs,
                  latestMs <= kStepGoalMs ? "met" : "NOT met", latestMs);
    }
    std::printf("player files of departed players: %d checked, %d intact\n", files.checked,
                files.intact);
    for (const std::string& fault : files.faults) std::printf("  NOT INTACT %s\n", fault.c_str());

    const std::vector<std::string> chat = LogLines(workspace.Dir() / "Chatlog.txt");
    const auto lines = [&](const char* text) {
      return std::count_if(chat.begin(), chat.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
      });
    };
    std::printf(
        "server Chatlog.txt: %zu lines; \" connected.\" %zd, \" disconnected.\" %zd, \"timed out "
        "on "
        "connect\" %zd, \"timed out\" in the game %zd\n",
        chat.size(), lines(" connected."), lines(" disconnected."), lines("timed out on connect"),
        lines(" timed out") - lines("timed out on connect"));
    const std::vector<std::string> errors = LogLines(workspace.Dir() / "error.log");
    std::printf("server error.log: %zu lines\n", errors.size());
    for (size_t i = 0; i < errors.size() && i < 10; ++i) std::printf("  %s\n", errors[i].c_str());

    bool ok = true;
    if (watch.fault) {
      std::printf("FAULT: %s\n", watch.fault->c_str());
      ok = false;
    }
    if (!server.ExitedCleanly()) {
      std::printf("FAULT: server did not exit cleanly on SIGTERM\n");
      ok = false;
    }
    // A run with no departed player to check also fails, as does any file that is not intact.
    if (files.intact != files.checked || files.checked == 0) ok = false;
    if (latestMs < 0) ok = false;
    if (clientsIn != clientCount) {
      std::printf("FAULT: %d of %d clients never got into the game\n", clientCount - clientsIn,
                  clientCount);
      ok = false;
    }
    if (stats.completed == 0) ok = false;
    if (!ok) {
      workspace.Keep();
      std::printf("kept the server's folder for a look: %s\n", workspace.Dir().c_str());
    }
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "load test failed: %s\n", error.what());
    return 2;
  }
}
