// One simulation step's worth of TMap::Move for 10,000 moving objects on a
// 256 x 256 map, next to a loop that only adds velocities to offsets.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "world/WorldU.h"

namespace {

constexpr int kObjects = 10'000;
constexpr int kMapSide = 256;

struct Scene {
  TMap map{true};
  std::vector<TObjekt*> objects;

  Scene() {
    map.SetSize(kMapSide, kMapSide);
    TRandom random(2024);
    for (int i = 0; i < kObjects; ++i) {
      std::unique_ptr<TObjekt> item = std::make_unique<TItem>();
      // Half of them collide, like players and bullets; the rest are like
      // particles and cars.
      if (i % 2 == 0) {
        item->Radius = static_cast<uint8_t>(1 + random.Random(8));
        item->Collides = true;
      }
      // Inside the 3-cell border margin, so none runs off the map.
      item->CellX = static_cast<uint16_t>(3 + random.Random(kMapSide - 6));
      item->CellY = static_cast<uint16_t>(3 + random.Random(kMapSide - 6));
      item->OffsetX = static_cast<float>(random.Random(33) - 16);
      item->OffsetY = static_cast<float>(random.Random(33) - 16);
      item->VelocityX = static_cast<float>(random.Random(801) - 400) / 100.0f;
      item->VelocityY = static_cast<float>(random.Random(801) - 400) / 100.0f;
      if (item->VelocityX == 0) item->VelocityX = 0.5f;
      item->Spin = 1.0f;
      objects.push_back(item.get());
      map.Insert(item);
    }
  }

  // The step's motion pass.
  void MovePass() {
    TObjekt* object = map.FirstMoving();
    while (object != nullptr) {
      const TMoveOutcome outcome = map.Move(*object);
      TObjekt* next = TMap::NextMoving(*object);
      if (outcome == TMoveOutcome::Stop) map.RemoveMoving(*object);
      if (outcome == TMoveOutcome::Destroyed) map.DestroyObject(*object);
      object = next;
    }
  }

  void PlainPass(float sign) {
    for (TObjekt* object : objects) {
      object->OffsetX += sign * object->VelocityX;
      object->OffsetY += sign * object->VelocityY;
    }
  }
};

void BM_MoveStep(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.MovePass();
    benchmark::ClobberMemory();
  }
  state.counters["objects"] = static_cast<double>(scene.map.MovingCount());
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MoveStep)->Unit(benchmark::kMicrosecond);

void BM_PlainAdvance(benchmark::State& state) {
  Scene scene;
  float sign = 1.0f;
  for (auto _ : state) {
    scene.PlainPass(sign);
    sign = -sign;  // back and forth, so the offsets stay put
    benchmark::ClobberMemory();
  }
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kObjects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainAdvance)->Unit(benchmark::kMicrosecond);

// Both passes over the same objects in one run, timed separately: the ratio
// is what Move costs over the bare arithmetic.
void BM_MoveVersusPlain(benchmark::State& state) {
  // Thread CPU time, so that other programs on the machine do not count.
  const auto now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  };
  Scene scene;
  double moveNs = 0;
  double plainNs = 0;
  for (auto _ : state) {
    const double start = now();
    scene.MovePass();
    benchmark::ClobberMemory();
    const double middle = now();
    scene.PlainPass(1.0f);
    benchmark::ClobberMemory();
    const double end = now();
    scene.PlainPass(-1.0f);
    moveNs += middle - start;
    plainNs += end - middle;
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["move_ns_per_object"] = moveNs / steps / kObjects;
  state.counters["plain_ns_per_object"] = plainNs / steps / kObjects;
  state.counters["ratio"] = plainNs > 0 ? moveNs / plainNs : 0;
}
BENCHMARK(BM_MoveVersusPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
