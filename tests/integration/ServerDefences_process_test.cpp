// A headless dedicated server under attack from loopback, as processes:
//
//   login-flood: one joined protocol client answers pings while wrong
//     passwords arrive at 50 logins a second from 50 loopback addresses for
//     10 s; every status query is answered and the client misses no ping.
//     The query round trips are printed (a figure, not a check).
//   join-flood: 1,000 CLIENT_JOIN datagrams from 1,000 ports of 127.0.0.2
//     that never speak again; a real `game -connect` client from 127.0.0.1
//     then joins within 30 s.
//
//   server_defences_test GAME login-flood|join-flood
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// environ is handed to posix_spawn, so each game child starts with this process's environment.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

// The first byte of every datagram sent or read here is one of these types; each message built by
// Slot carries a 16-bit ID in the next two bytes, low byte first.
constexpr uint8_t kJoin = 10, kLogin = 11, kMaxDown = 12, kRequestAll = 13, kRequestPlayers = 14;
constexpr uint8_t kDisconnect = 15, kAlive = 70, kJoinAccept = 110, kLoginAccept = 111;
constexpr uint8_t kMapName = 113, kAllSent = 118, kJoinDone = 119, kDenyLogin = 121;
constexpr uint8_t kPing = 170, kInfo = 254, kQuery = 255;

// A failed check is counted and the scenario carries on, so later checks still run; main turns the
// count into the exit status.
int failures = 0;
void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
  }
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// A UDP socket bound to a loopback address and a port the kernel picks.
class Socket {
 public:
  explicit Socket(const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      std::perror("bind");
      std::exit(2);
    }
  }
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  // The moved-from socket is left with -1, so only one destructor closes the descriptor;
  // vector<Socket> relies on this when it grows.
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

  void Send(uint16_t port, const Bytes& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // A timeout of 0 polls once without waiting. Timeout and error both give nullopt. The 64 KiB
  // buffer fits any UDP datagram and is cut to the received length, which may be 0.
  std::optional<Bytes> Receive(int timeoutMs) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    Bytes bytes(65536);
    const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
    if (n < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(n));
    return bytes;
  }
  uint16_t Port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
  }

 private:
  int fd_ = -1;
};

// The ID is stored little-endian: Slot(kRequestAll, 0x0102) gives {13, 0x02, 0x01}.
Bytes Slot(uint8_t type, uint16_t id) {
  return {type, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
}
// The name ends in a zero byte and the password has none: Login(1, "A", "pw") is {11, 1, 0, 'A',
// 0, 'p', 'w'}.
Bytes Login(uint16_t id, const std::string& name, const std::string& password) {
  Bytes bytes = Slot(kLogin, id);
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(0);
  bytes.insert(bytes.end(), password.begin(), password.end());
  return bytes;
}

// The game and its content copied into a scratch folder: the server writes
// player files and logs beside itself.
class Install {
 public:
  // The pid in the folder name keeps parallel runs apart, and any leftovers from an earlier run
  // are removed first. Content is taken from beside the game binary; a missing item throws
  // filesystem_error.
  Install(const fs::path& game, const std::string& leaf) {
    dir_ = fs::temp_directory_path() / ("bm_defences_" + leaf + "_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path bin = game.parent_path();
    fs::copy_file(game, dir_ / "game");
    for (const char* item : {"GFX", "SFX", "Maps", "Players", "Keysettings.ini"}) {
      fs::copy(bin / item, dir_ / item, fs::copy_options::recursive);
    }
  }
  // Setting KEEP_WORK keeps the folder after the run.
  ~Install() {
    if (std::getenv("KEEP_WORK") == nullptr) fs::remove_all(dir_);
  }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

class Process {
 public:
  // The words are held by value, so the pointers from data() stay valid through posix_spawn. The
  // file actions run in order: the chdir happens first, so log is opened inside the install
  // folder, and stderr is duplicated onto it. On a failed spawn pid_ is -1, the destructor does
  // nothing and Alive reports false.
  Process(const Install& install, std::vector<std::string> words, const std::string& log) {
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, install.Dir().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string exe = (install.Dir() / "game").string();
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // SIGTERM is sent, then the destructor blocks until the child exits, which also reaps it.
  ~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // WNOHANG gives 0 while the child runs. Once the child has exited this call reaps it, so later
  // calls get -1 and still report false.
  bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A throwaway socket is bound and closed at once; the port is only likely, not sure, to stay free
// until someone binds it.
uint16_t FreePort() {
  Socket probe;
  return probe.Port();
}

// Asks for the status until the server answers (it is up).
bool AwaitServer(uint16_t port) {
  Socket browser;
  // There are up to 100 tries of 100 ms each, so about 10 s in all; a reply that is not kInfo just
  // uses up a try.
  for (int i = 0; i < 100; ++i) {
    browser.Send(port, {kQuery});
    if (auto reply = browser.Receive(100); reply && (*reply)[0] == kInfo) return true;
  }
  return false;
}

// A protocol client that joins and then answers every ping on its own thread.
class Player {
 public:
  // The handshake is driven by whatever arrives: the join accept gives the ID, a login with
  // password "pw" follows, then the max-down rate, then the requests for everything and for the
  // players. Pings are answered along the way and other types are ignored. The method returns true
  // on kJoinDone and false after 30 s.
  bool Join(uint16_t port, const std::string& name) {
    port_ = port;
    socket_.Send(port, {kJoin});
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
      const auto reply = socket_.Receive(100);
      if (!reply || reply->empty()) continue;
      const Bytes& r = *reply;
      switch (r[0]) {
        case kJoinAccept:
          id_ = static_cast<uint16_t>(r[1] | (r[2] << 8));
          socket_.Send(port, Login(id_, name, "pw"));
          break;
        case kLoginAccept: {
          Bytes maxDown = Slot(kMaxDown, id_);
          // 1,000,000 is 0x000F4240, so the bytes sent are 0x40, 0x42, 0x0F, 0x00.
          for (int i = 0; i < 4; ++i) maxDown.push_back(static_cast<uint8_t>(1'000'000 >> (8 * i)));
          socket_.Send(port, maxDown);
          break;
        }
        case kMapName:
          socket_.Send(port, Slot(kRequestAll, id_));
          break;
        case kAllSent:
          socket_.Send(port, Slot(kRequestPlayers, id_));
          break;
        case kPing:
          socket_.Send(port, Slot(kAlive, id_));
          break;
        case kJoinDone:
          return true;
        default:
          break;
      }
    }
    return false;
  }
  // This must run after Join, because the thread uses port_ and id_. Only pings are answered and
  // everything else is dropped; each answer's time is recorded under mutex_ for Pings.
  void StartAnswering() {
    thread_ = std::thread([this] {
      while (!stop_) {
        const auto reply = socket_.Receive(50);
        if (!reply || reply->empty() || (*reply)[0] != kPing) continue;
        socket_.Send(port_, Slot(kAlive, id_));
        std::lock_guard lock(mutex_);
        pings_.push_back(Clock::now());
      }
    });
  }
  void Stop() {
    // The thread sees stop_ within one 50 ms receive, so the join returns soon; the disconnect is
    // sent after the thread has ended.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    socket_.Send(port_, Slot(kDisconnect, id_));
  }
  // The list is returned as a copy, taken under the lock the thread appends with.
  std::vector<Clock::time_point> Pings() {
    std::lock_guard lock(mutex_);
    return pings_;
  }

 private:
  Socket socket_;
  uint16_t port_ = 0;
  uint16_t id_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Clock::time_point> pings_;
};

// This is nearest rank on a sorted copy, with index floor(share × size) clamped to the last. For
// 20 values, 0.5 gives index 10, 0.95 gives 19 and 1.0 gives the maximum. An empty list gives 0.
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

// A headless dedicated server on the shipped map, up once constructed.
class DedicatedServer : public Process {
 public:
  DedicatedServer(const Install& install, uint16_t port)
      : Process(install,
                {"game", "-headless", "-dedicated", "-map", "Save2", "-localport",
                 std::to_string(port)},
                "server.log") {
    // The constructor returns either once the server answers or after AwaitServer gives up, and
    // records the outcome as a check.
    Check(AwaitServer(port), "the server answers its first status query");
  }
};

void LoginFlood(const fs::path& game) {
  Install install(game, "login");
  // The account the flood guesses at: the template's stats, empty password.
  fs::copy_file(install.Dir() / "Players" / "Default.plr",
                install.Dir() / "Players" / "Victim.plr");
  const uint16_t port = FreePort();
  DedicatedServer server(install, port);
  Player player;
  Check(player.Join(port, "Steady"), "the protocol client joins");
  player.StartAnswering();

  // roundTrips and unanswered are written only by the browser thread, and main reads them only
  // after browser.join().
  std::atomic<bool> flooding = true;
  std::vector<double> roundTrips;
  int unanswered = 0;
  std::thread browser([&] {
    Socket socket;
    while (flooding) {
      const auto sent = Clock::now();
      socket.Send(port, {kQuery});
      std::optional<Bytes> reply;
      // Replies that are not kInfo are skipped. A query counts as unanswered once 1 s passes with
      // no datagram at all; the round trip is stored in ms.
      while ((reply = socket.Receive(1000)) && (*reply)[0] != kInfo) {
      }
      if (reply) {
        roundTrips.push_back(Seconds(Clock::now() - sent) * 1000);
      } else {
        ++unanswered;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  // 50 join-and-login pairs a second, each from a fresh port of one of 50
  // loopback addresses, the login naming the ID the join was given.
  constexpr int kSeconds = 10, kPerSecond = 50;
  int wrongPassword = 0, tooMany = 0, otherDenials = 0;
  const auto start = Clock::now();
  std::vector<Socket> attackers;
  for (int i = 0; i < kSeconds * kPerSecond; ++i) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * i / kPerSecond));
    const std::string address = "127.0.1." + std::to_string(10 + i % kPerSecond);
    // The sockets are kept until after the 2 s wait, so their late answers can still be read.
    attackers.emplace_back(address.c_str());
    const Socket& attacker = attackers.back();
    attacker.Send(port, {kJoin});
    uint16_t id = 1;
    // The accept gets only 10 ms; without one, the login names ID 1.
    if (auto accept = attacker.Receive(10); accept && (*accept)[0] == kJoinAccept) {
      id = static_cast<uint16_t>((*accept)[1] | ((*accept)[2] << 8));
    }
    attacker.Send(port, Login(id, "Victim", "wrong"));
  }
  const auto floodEnd = Clock::now();
  // Answers that are still due (checks queued on the workers) come now.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Each socket is drained without waiting. Only deny-login replies count, and their text after
  // the type byte is sorted into three tallies.
  for (const Socket& attacker : attackers) {
    while (auto reply = attacker.Receive(0)) {
      if ((*reply)[0] != kDenyLogin) continue;
      const std::string text(reply->begin() + 1, reply->end());
      if (text == "wrong Password") {
        ++wrongPassword;
      } else if (text == "Too many attempts, wait a minute") {
        ++tooMany;
      } else {
        ++otherDenials;
      }
    }
  }
  // The browser is stopped before its results and the player's pings are read.
  flooding = false;
  browser.join();
  player.Stop();

  const auto pings = player.Pings();
  // Only pings between start and floodEnd count here, but the longest gap spans all pings,
  // including those before and after the flood.
  const auto during = std::count_if(
      pings.begin(), pings.end(), [&](Clock::time_point t) { return t >= start && t <= floodEnd; });
  double longestGap = 0;
  for (size_t i = 1; i < pings.size(); ++i) {
    longestGap = std::max(longestGap, Seconds(pings[i] - pings[i - 1]));
  }
  std::printf(
      "login flood: %d pairs in %.1f s from %d addresses; answers: %d wrong Password (hashes), "
      "%d too many attempts, %d other\n",
      kSeconds * kPerSecond, Seconds(floodEnd - start), kPerSecond, wrongPassword, tooMany,
      otherDenials);
  std::printf(
      "status queries: %zu answered, %d unanswered; round trip ms p50 %.2f p95 %.2f max %.2f\n",
      roundTrips.size(), unanswered, Percentile(roundTrips, 0.5), Percentile(roundTrips, 0.95),
      Percentile(roundTrips, 1.0));
  std::printf("pings to the joined client during the flood: %ld; longest gap %.2f s\n",
              static_cast<long>(during), longestGap);

  Check(unanswered == 0, "every status query during the flood is answered");
  // With a 10 s flood, at least 9 pings must fall inside the window.
  Check(during >= kSeconds - 1, "the joined client hears a ping every second of the flood");
  // At 5 per address, 50 addresses allow at most 250 wrong-password answers.
  Check(wrongPassword > 0 && wrongPassword <= 5 * kPerSecond,
        "each address has at most 5 passwords checked");
  Check(tooMany > 0, "addresses past their failures are refused");
  Check(server.Alive(), "the server still runs");
}

void JoinFlood(const fs::path& game) {
  Install install(game, "join");
  const uint16_t port = FreePort();
  DedicatedServer server(install, port);
  {
    std::vector<Socket> silent;
    for (int i = 0; i < 1000; ++i) {
      silent.emplace_back("127.0.0.2");
      silent.back().Send(port, {kJoin});
    }
  }  // closed: they never speak again

  const auto start = Clock::now();
  const fs::path dump = install.Dir() / "client_state.txt";
  // The client's local port is another FreePort, and its state is written to dump, which the loop
  // below reads.
  Process client(install,
                 {"game", "-headless", "-connect", "127.0.0.1", std::to_string(port), "-user",
                  "Latecomer", "-pwd", "pw", "-localport", std::to_string(FreePort()), "-netspeed",
                  "4096", "1000000", "-statedump", dump.string()},
                 "client.log");
  bool joined = false;
  // The dump is read every 200 ms for up to 30 s. A missing file, an empty first line or "none"
  // all count as not joined.
  while (!joined && Clock::now() - start < std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream in(dump);
    std::string first;
    joined = std::getline(in, first) && !first.empty() && first != "none";
  }
  std::printf("join flood: the real client joined after %.1f s\n", Seconds(Clock::now() - start));
  Check(joined, "a real client joins within 30 s of 1,000 silent joins");
  Check(server.Alive(), "the server still runs");
}

}  // namespace

// The exit status is 2 for a usage error or an unknown scenario, 1 if any check failed, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s GAME login-flood|join-flood\n", argv[0]);
    return 2;
  }
  // With SIGPIPE ignored, a write to a closed pipe or socket returns an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
  // The path is made absolute because Install copies content from its parent folder.
  const fs::path game = fs::absolute(argv[1]);
  const std::string scenario = argv[2];
  if (scenario == "login-flood") {
    LoginFlood(game);
  } else if (scenario == "join-flood") {
    JoinFlood(game);
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }
  std::printf(failures == 0 ? "PASS\n" : "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
