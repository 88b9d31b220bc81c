// Timed program: CPU use of an idle headless dedicated server over 10 s.
// The target is under 5 % of one core; the loop must wait, not spin.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

// User plus system CPU time of a process, in clock ticks.
long long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  const size_t close = content.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(content.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
  const char* game = argc > 1 ? argv[1] : GAME_EXE;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
  char arg0[] = "game", a1[] = "-headless", a2[] = "-dedicated", a3[] = "-localport", a4[] = "0";
  char* args[] = {arg0, a1, a2, a3, a4, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, game, nullptr, nullptr, args, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", game);
    return 2;
  }
  // Let startup finish before measuring.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long long before = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const long long after = CpuTicks(pid);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  if (before < 0 || after < 0) {
    std::fprintf(stderr, "could not read the server's CPU time\n");
    return 2;
  }
  const double cpu =
      static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
  const double percent = 100.0 * cpu / wall;
  std::printf(
      "idle dedicated server: %.3f s CPU over %.1f s wall = %.2f %% of one core (target < 5 %%)\n",
      cpu, wall, percent);
  std::printf("server exit status after SIGTERM: %d\n",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return percent < 5.0 ? 0 : 1;
}
