// What a login costs: the password check of a hashed player file (the work
// the host's login workers do), and what the game thread spends handing a
// CLIENT_LOGIN to them, next to a status query as the plain baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/PlayerCredentialU.h"
#include "content/PlayerFilesU.h"
#include "platform/headless/RecordingUdpEndpoint.h"
#include "shell/HandleDatagramU.h"
#include "world/PlayerObjekt.h"

namespace {

namespace fs = std::filesystem;

void BM_CheckHashedPassword(benchmark::State& state) {
  const TPasswordField field = HashPlayerPassword("correct horse");
  for (auto _ : state) {
    benchmark::DoNotOptimize(CheckPlayerCredential(field, "wrong horse"));
  }
}
BENCHMARK(BM_CheckHashedPassword)->Unit(benchmark::kMillisecond);

// One datagram through the host on the game thread; the host and its
// queue are rebuilt outside the timing every round.
void HostRound(benchmark::State& state, bool login) {
  const fs::path dir = fs::temp_directory_path() / "bm_login_bench";
  fs::create_directories(dir / "Players");
  {
    TMap scratch(true);
    scratch.SetSize(8, 8);
    TPlayer victim;
    victim.SetName("Victim");
    victim.Password = HashPlayerPassword("right");
    SavePlayerFile(dir / "Players" / "Victim.plr", &victim);
  }
  for (auto _ : state) {
    state.PauseTiming();
    TMap map(true);
    map.SetSize(40, 40);
    map.MapReady = true;
    TGameState game;
    game.NetMode = game.ServerMode = game.DedicatedMode = true;
    game.Folders = platform::GameFolders::AllIn(dir);
    std::vector<platform::RecordingUdpEndpoint::Sent> sent;
    TNetwork network(true, 1910, 4096, 4096,
                     std::make_unique<platform::RecordingUdpEndpoint>(sent));
    TNetServices services;
    services.loadPlayerFile = [&map](const fs::path& path, TPlayer*& player) {
      LoadPlayerFile(path, map, player);
    };
    services.checkCredential = [](const TPasswordField& field, std::string_view password) {
      return CheckPlayerCredential(field, password);
    };
    THostSession host(game, network, map, services);
    const TNetSessions sessions{&host, nullptr};
    const auto deliver = [&](std::initializer_list<uint8_t> head, const std::string& tail) {
      size_t length = 0;
      for (uint8_t b : head) network.Buffer[length++] = b;
      for (char c : tail) network.Buffer[length++] = static_cast<uint8_t>(c);
      TReceivedDatagram datagram;
      datagram.Length = length;
      datagram.Host = "127.0.0.9";
      datagram.Port = 5000;
      HandleDatagram(game, network, sessions, datagram);
    };
    deliver({CLIENT_JOIN}, "");
    state.ResumeTiming();
    if (login) {
      deliver({CLIENT_LOGIN, 0, 0}, std::string("Victim") + '\0' + "wrong");
    } else {
      deliver({SERVER_QUERY}, "");
    }
    state.PauseTiming();
    host.SettleLogins();
    state.ResumeTiming();
  }
  fs::remove_all(dir);
}

void BM_GameThreadStatusQuery(benchmark::State& state) {
  HostRound(state, false);
}
void BM_GameThreadLoginHandOver(benchmark::State& state) {
  HostRound(state, true);
}
BENCHMARK(BM_GameThreadStatusQuery)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_GameThreadLoginHandOver)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
