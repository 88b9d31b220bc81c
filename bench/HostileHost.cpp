// Timed program: a hostile host on loopback. It lets a headless client join,
// measures it for a while, then sends it the worst particle emitters a record
// can describe (every count, lifetime and radius at its largest, speeds and
// turns at infinity or no number) all around its player, and measures again.
// A second client goes through the same windows without emitters: the normal
// run the hostile one is held against, in the same run of this program.
// Reported for each: the client's processor time per 25 ms step, how long its
// steps ran (percentiles from its own "-steptimes" file, written as it ends
// on SIGTERM), its resident memory, and how quickly it answers the host's
// pings (which it does between steps).
// Targets: a step under 25 ms (the 99th percentile) and under 100 MB more
// memory than the normal run.
//
//   hostile_host [emitters=2000] [seconds=10] [game executable]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ProcessStats.h"
#include "net/MessageCatalogue.h"
#include "platform/posix/PosixUdpEndpoint.h"
#include "world/ObjectU.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kPlayerCell = 30;
constexpr double kPingInterval = 0.05;
constexpr double kSettleSeconds = 3.0;
constexpr double kStepSeconds = 0.025;
constexpr const char* kStepTimesFile = "steps.txt";

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void PutWord(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutSingle(Bytes& bytes, size_t at, float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

Bytes RecordOf(const TObjekt& object) {
  Bytes record(static_cast<size_t>(object.RecordSize));
  int32_t position = 0;
  object.WriteRecord(record, position);
  return record;
}

// The worst emitter record: a burst of 65,535 every step, each particle
// living some 65,000 steps (a span that wraps round a word), a light of
// radius 255, and speeds, turns and scale beyond any range.
Bytes WorstEmitter(uint16_t cellX, uint16_t cellY) {
  TParticleSource source;
  source.CellX = cellX;
  source.CellY = cellY;
  Bytes record = RecordOf(source);
  constexpr float kInf = std::numeric_limits<float>::infinity();
  record[86] = 255;               // LightRadius
  PutWord(record, 87, 65535);     // BurstCount
  PutWord(record, 89, 1);         // Interval
  PutSingle(record, 96, kInf);    // BaseVelocityX
  PutSingle(record, 100, 3e38f);  // BaseVelocityY
  PutSingle(record, 104, 3e38f);  // RandomVelocityX
  PutSingle(record, 108, std::numeric_limits<float>::quiet_NaN());
  PutSingle(record, 112, kInf);   // BaseTurn
  PutSingle(record, 116, kInf);   // RandomTurn
  PutSingle(record, 120, 1e30f);  // ParticleDamping
  PutWord(record, 124, 65000);    // ParticleLife
  PutWord(record, 126, 65535);    // ParticleLifeRandom
  PutSingle(record, 133, 1e30f);  // SpeedScale
  return record;
}

class Client {
 public:
  ~Client() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  bool Start(const fs::path& gameExe, uint16_t hostPort, uint16_t localPort) {
    std::string pattern = (fs::temp_directory_path() / "brassmoor-hostile-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir_ = pattern;
    const fs::path source = gameExe.parent_path();
    for (const char* folder : {"GFX", "SFX", "Maps", "Players"}) {
      fs::copy(source / folder, dir_ / folder, fs::copy_options::recursive);
    }
    fs::copy_file(source / "Keysettings.ini", dir_ / "Keysettings.ini");
    std::vector<std::string> words = {gameExe.string(), "-headless",
                                      "-nosound",       "-connect",
                                      kLoopback,        std::to_string(hostPort),
                                      "-localport",     std::to_string(localPort),
                                      "-user",          "Bench",
                                      "-steptimes",     kStepTimesFile};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "client.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int failed = posix_spawn(&pid_, gameExe.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) pid_ = 0;
    return failed == 0;
  }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = 0;
      return false;
    }
    return true;
  }

  // Asks the client to end as an operator would and returns its step times
  // file; empty when it did not end in time or wrote none.
  std::string Stop() {
    if (pid_ <= 0) return {};
    kill(pid_, SIGTERM);
    const auto start = Clock::now();
    while (Running() && Since(start) < 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (pid_ > 0) return {};
    std::ifstream in(dir_ / kStepTimesFile);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  long RssKiB() const { return bench::RssKiB(pid_); }
  double CpuSeconds() const {
    return static_cast<double>(bench::CpuTicks(pid_)) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = 0;
  fs::path dir_;
};

struct Window {
  double cpu = 0;
  double seconds = 0;
  long rssEnd = 0;
  long rssPeak = 0;
  std::vector<double> rtts;
  int pingsSent = 0;

  double StepMs() const { return cpu / (seconds / kStepSeconds) * 1000; }
  double RttMs(double quantile) const {
    if (rtts.empty()) return -1;
    std::vector<double> sorted = rtts;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(quantile * sorted.size()))] *
           1000;
  }
};

class Host {
 public:
  bool Open(std::string& error) { return endpoint_.Bind(0, error); }
  uint16_t Port() const { return endpoint_.LocalPort(); }

  void Send(const Bytes& bytes) {
    if (joined_) endpoint_.Send(bytes.data(), bytes.size());
  }

  // Answers the join sequence and the pings' replies; returns when nothing
  // more is waiting.
  void Serve(std::vector<double>* rtts) {
    uint8_t buffer[4096];
    platform::DatagramSource source;
    while (auto length = endpoint_.Receive(buffer, sizeof buffer, source)) {
      if (*length == 0) continue;
      if (!joined_) {
        endpoint_.SetRemote(source.host, source.port);
        joined_ = true;
      }
      switch (buffer[0]) {
        case CLIENT_JOIN:
          Send({SERVER_JOIN_ACCEPT, 0, 0});
          break;
        case CLIENT_LOGIN:
          Send({SERVER_LOGIN_ACCEPT});
          break;
        case CLIENT_MAXDOWN:
          Send({SERVER_MAPNAME, 'S', 'a', 'v', 'e', '2', 0});
          break;
        case CLIENT_REQUEST_ALL: {
          TPlayer player;
          player.SetName("Bench");
          player.CellX = player.CellY = kPlayerCell;
          Bytes message = {SERVER_NEW_PLAYER, 0, 0};
          const Bytes record = RecordOf(player);
          message.insert(message.end(), record.begin(), record.end());
          Send(message);
          Send({SERVER_ALL_SENT});
          break;
        }
        case CLIENT_REQUEST_PLAYERS:
          Send({SERVER_JOIN_DONE});
          playing_ = true;
          break;
        case CLIENT_ALIVE:
          if (rtts != nullptr && pingOut_) rtts->push_back(Since(pingSent_));
          pingOut_ = false;
          break;
        default:
          break;
      }
    }
  }

  // One ping at a time: its answer measures the client's longest pause.
  bool Ping() {
    if (pingOut_ && Since(pingSent_) < 1.0) return false;
    Send({SERVER_PING});
    pingSent_ = Clock::now();
    pingOut_ = true;
    return true;
  }

  bool Playing() const { return playing_; }
  int Descriptor() const { return endpoint_.Descriptor(); }

 private:
  platform::PosixUdpEndpoint endpoint_;
  bool joined_ = false;
  bool playing_ = false;
  bool pingOut_ = false;
  Clock::time_point pingSent_;
};

void WaitForDatagram(const Host& host, int milliseconds) {
  pollfd poller{host.Descriptor(), POLLIN, 0};
  poll(&poller, 1, milliseconds);
}

// Serves and pings for `seconds`, measuring the client meanwhile.
Window Measure(Host& host, Client& client, double seconds) {
  Window window;
  const double cpuStart = client.CpuSeconds();
  const auto start = Clock::now();
  auto nextPing = start;
  while (Since(start) < seconds && client.Running()) {
    if (Clock::now() >= nextPing) {
      if (host.Ping()) ++window.pingsSent;
      nextPing +=
          std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kPingInterval));
    }
    WaitForDatagram(host, 5);
    host.Serve(&window.rtts);
    window.rssPeak = std::max(window.rssPeak, client.RssKiB());
  }
  window.seconds = Since(start);
  window.cpu = client.CpuSeconds() - cpuStart;
  window.rssEnd = client.RssKiB();
  return window;
}

void Print(const char* what, const Window& w) {
  std::printf(
      "%-9s %.1f s: %.2f ms processor time a step, memory %ld KiB (peak %ld), "
      "%zu of %d pings answered, round trip median %.1f ms, 95th %.1f ms, max %.1f ms\n",
      what, w.seconds, w.StepMs(), w.rssEnd, w.rssPeak, w.rtts.size(), w.pingsSent, w.RttMs(0.5),
      w.RttMs(0.95), w.RttMs(1.0));
}

// What one client's run showed.
struct Run {
  bool ok = false;
  Window before, settling, during;
  bool alive = false;
  std::string stepTimes;
};

uint16_t FreePort() {
  // A port nobody listens on right now: bind to any, note it, let it go.
  platform::PosixUdpEndpoint probe;
  std::string error;
  return probe.Bind(0, error) ? probe.LocalPort() : 0;
}

// Lets a client join, measures it, sends it `emitters` worst records (none for
// the normal run), and measures it again as it takes them and after.
Run RunClient(const fs::path& gameExe, int emitters, double seconds) {
  Run run;
  Host host;
  std::string error;
  if (!host.Open(error)) {
    std::fprintf(stderr, "no host port: %s\n", error.c_str());
    return run;
  }
  const uint16_t clientPort = FreePort();
  Client client;
  if (clientPort == 0 || !client.Start(gameExe, host.Port(), clientPort)) {
    std::fprintf(stderr, "the client did not start\n");
    return run;
  }
  const auto joinStart = Clock::now();
  while (!host.Playing() && Since(joinStart) < 20 && client.Running()) {
    WaitForDatagram(host, 20);
    host.Serve(nullptr);
  }
  if (!host.Playing()) {
    std::fprintf(stderr, "the client did not join\n");
    return run;
  }
  Measure(host, client, kSettleSeconds);
  run.before = Measure(host, client, seconds);

  // The emitters go out in small bursts so that the client's receive buffer
  // keeps them all, spread over the cells its view animates.
  const auto sendStart = Clock::now();
  for (int i = 0; i < emitters; ++i) {
    const int dx = i % 21 - 10;
    const int dy = (i / 21) % 15 - 7;
    Bytes message = {SERVER_OBJECT};
    const Bytes record = WorstEmitter(static_cast<uint16_t>(kPlayerCell + dx),
                                      static_cast<uint16_t>(kPlayerCell + dy));
    message.insert(message.end(), record.begin(), record.end());
    host.Send(message);
    if (i % 50 == 49) {
      WaitForDatagram(host, 2);
      host.Serve(nullptr);
    }
  }
  if (emitters > 0) {
    std::printf("%d worst emitter records sent in %.2f s\n", emitters, Since(sendStart));
  }
  run.settling = Measure(host, client, kSettleSeconds);
  run.during = Measure(host, client, seconds);
  run.alive = client.Running();
  run.stepTimes = client.Stop();
  run.ok = true;
  return run;
}

// The 99th percentile of the steps' running time in ms from a step times
// file, or -1 when the file does not hold it.
double RanPercentile99(const std::string& stepTimes) {
  const size_t line = stepTimes.find("ran (ms):");
  if (line == std::string::npos) return -1;
  const size_t at = stepTimes.find("99% ", line);
  if (at == std::string::npos) return -1;
  return std::atof(stepTimes.c_str() + at + 4);
}

}  // namespace

int main(int argc, char** argv) {
  const int emitters = argc > 1 ? std::atoi(argv[1]) : 2000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const fs::path gameExe = argc > 3 ? fs::path(argv[3]) : fs::path(GAME_EXE);

  const Run normal = RunClient(gameExe, 0, seconds);
  const Run hostile = RunClient(gameExe, emitters, seconds);
  if (!normal.ok || !hostile.ok) return 2;

  std::printf("normal run (no emitters):\n");
  Print("before", normal.before);
  Print("later", normal.during);
  std::printf("steps of the whole run:\n%s", normal.stepTimes.c_str());
  std::printf("hostile run:\n");
  Print("before", hostile.before);
  Print("arriving", hostile.settling);
  Print("hostile", hostile.during);
  std::printf("steps of the whole run:\n%s", hostile.stepTimes.c_str());

  const double grownMB =
      static_cast<double>(hostile.during.rssPeak - normal.during.rssPeak) / 1024.0;
  const double grownOwnMB =
      static_cast<double>(hostile.during.rssPeak - hostile.before.rssEnd) / 1024.0;
  const double p99 = RanPercentile99(hostile.stepTimes);
  std::printf(
      "memory: %.1f MB more than the normal run at its peak (%.1f MB more than before the "
      "emitters; target under 100 MB)\n"
      "step: %.2f ms processor time a step, 99th percentile of the step's run %.1f ms "
      "(normal run %.2f ms and %.1f ms; target under 25 ms)\n",
      grownMB, grownOwnMB, hostile.during.StepMs(), p99, normal.during.StepMs(),
      RanPercentile99(normal.stepTimes));
  if (!hostile.alive) {
    std::printf("the client ended\n");
    return 1;
  }
  const bool answering =
      hostile.during.rtts.size() * 2 >= static_cast<size_t>(hostile.during.pingsSent);
  std::printf("the client %s answering pings\n", answering ? "kept" : "stopped");
  return grownMB < 100 && hostile.during.StepMs() < 25 && p99 >= 0 && p99 < 25 && answering ? 0 : 1;
}
