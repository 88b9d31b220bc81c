// A second of the host's network work with 256 joined peers on loopback
// (each with a player: the tick's 256 pings, and 256 x 256 player states
// spread over the second's 40 steps), timed against a plain loop that sends
// the same datagrams, of the same sizes, to the same peers through the same
// socket, one system call each (the host holds its sends and passes them on
// in batches). One step alone shows what the sends add to a 25 ms step.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/PosixUdpEndpoint.h"
#include "shell/HostSessionU.h"

namespace {

constexpr int kPeers = 256;

struct Loopback {
  Loopback()
      : map(false), network(true, 0, 4096, 4096, std::make_unique<platform::PosixUdpEndpoint>()) {
    map.SetSize(64, 64);
    state.NetMode = state.ServerMode = state.DedicatedMode = true;
    for (int i = 0; i < kPeers; ++i) {
      auto sink = std::make_unique<platform::PosixUdpEndpoint>();
      std::string error;
      if (!sink->Bind(0, error)) throw std::runtime_error(error);
      auto record = std::make_unique<TNetObjCont>();
      record->ID = static_cast<uint16_t>(i);
      record->Host = "127.0.0.1";
      record->Port = sink->LocalPort();
      auto player = std::make_unique<TPlayer>();
      player->SetName("Player" + std::to_string(i));
      player->CellX = static_cast<uint16_t>(i % 64);
      player->CellY = static_cast<uint16_t>(i / 64);
      record->Player = player.get();
      std::unique_ptr<TObjekt> owned = std::move(player);
      map.Insert(owned);
      state.ClientSlots[static_cast<size_t>(i)] = std::move(record);
      ++state.SlotCount;
      sinks.push_back(std::move(sink));
    }
    host = std::make_unique<THostSession>(state, network, map, TNetServices{});
  }

  // Both loops start from empty receive queues and peers that answered.
  void Reset() {
    std::vector<uint8_t> buffer(TNetwork::kBufferSize);
    platform::DatagramSource source;
    for (auto& sink : sinks) {
      while (sink->Receive(buffer.data(), buffer.size(), source)) {
      }
    }
    for (int i = 0; i < kPeers; ++i) state.ClientSlots[static_cast<size_t>(i)]->Silence = 0;
  }

  TGameState state;
  TMap map;
  TNetwork network;
  std::vector<std::unique_ptr<platform::PosixUdpEndpoint>> sinks;
  std::unique_ptr<THostSession> host;
};

Loopback& Shared() {
  static Loopback loopback;
  return loopback;
}

void BM_HostNetworkSecond(benchmark::State& bench) {
  Loopback& l = Shared();
  for (auto _ : bench) {
    bench.PauseTiming();
    l.Reset();
    bench.ResumeTiming();
    l.host->NetworkTick();
    for (uint64_t step = 0; step < THostSession::kStepsPerSecond; ++step) l.host->Step();
  }
  bench.SetItemsProcessed(bench.iterations() * kPeers * (kPeers + 1));
}

void BM_HostStep(benchmark::State& bench) {
  Loopback& l = Shared();
  for (auto _ : bench) {
    bench.PauseTiming();
    l.Reset();
    bench.ResumeTiming();
    l.host->Step();
  }
  bench.SetItemsProcessed(bench.iterations() * kPeers * (kPeers + 1) /
                          static_cast<int64_t>(THostSession::kStepsPerSecond));
}

void BM_PlainSends(benchmark::State& bench) {
  Loopback& l = Shared();
  constexpr size_t kStateLength = 7 + TPlayer::kRecordSize;
  for (auto _ : bench) {
    bench.PauseTiming();
    l.Reset();
    bench.ResumeTiming();
    for (int i = 0; i < kPeers; ++i) {
      const TNetObjCont& peer = *l.state.ClientSlots[static_cast<size_t>(i)];
      l.network.SetRemote(peer.Host, peer.Port);
      l.network.SendBuffer(1);
      for (int j = 0; j < kPeers; ++j) l.network.SendBuffer(kStateLength);
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kPeers * (kPeers + 1));
}

// Interleaved, so that both see the same machine state.
BENCHMARK(BM_HostNetworkSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainSends)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HostNetworkSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PlainSends)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HostStep)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
