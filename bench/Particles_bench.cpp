// The particle load of a busy scene: 200 emitters of the editor's flame and
// smoke kinds around the view and the particles they keep alive, through the
// animation, ageing, removal and spawn passes of the step, 1,000 steps a run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>
#include <vector>

#include "world/WorldU.h"

namespace {

constexpr int kMapSide = 128;
constexpr int kEmitters = 200;
constexpr int kSteps = 1000;
// The step's budget is 25 ms; particles may take 5 % of it.
constexpr double kBudgetMicroseconds = 25'000 * 0.05;

// The cells the step animates around a view centred on cell kCentre at zoom
// 1 on the 1024 x 768 back buffer: columns x0 .. x0 + 34 and rows y0 .. y0 +
// 26, with x0 = round(centre - 16 - 1) and y0 = round(centre - 12 - 1).
constexpr int kViewColumns = 1024 / 32 + 2;
constexpr int kViewRows = 768 / 32 + 2;
constexpr int kCentre = kMapSide / 2;

// The editor's fire: a flame emitter (k = 0) or one of its five smoke
// emitters (k = 1 .. 5), as the editor's fire command makes them.
std::unique_ptr<TParticleSource> FireEmitter(int kind) {
  auto e = std::make_unique<TParticleSource>();
  e->Texture = e->BaseTexture = 90;
  e->Width = e->Height = 8;
  e->Angle = 0;
  e->Alpha = 255;
  e->LightColour = 0xC03000;
  e->LightRadius = 6;
  e->BaseTurn = -3.0f;
  e->RandomTurn = 6.0f;
  e->ParticleDamping = 0.999f;
  e->ParticleAnimLoop = false;
  e->ParticleAnimDivider = 0;
  e->ParticleAlpha = 64;
  e->SpeedScale = 1.0f;
  if (kind == 0) {
    e->BurstCount = 2;
    e->Interval = 2;
    e->ParticleTexture = 92;
    e->BaseVelocityX = -0.05f;
    e->BaseVelocityY = -0.7f;
    e->RandomVelocityX = 0.1f;
    e->RandomVelocityY = 0.4f;
    e->ParticleLife = 100;
  } else {
    static constexpr float kSmoke[5][2] = {
        {3.0f, 0}, {-2.5f, -1.5f}, {1.0f, -2.5f}, {1.0f, 2.5f}, {-2.5f, 1.5f}};
    e->BurstCount = 1;
    e->Interval = 1;
    e->ParticleTexture = 92;
    e->BaseVelocityX = kSmoke[kind - 1][0];
    e->BaseVelocityY = kSmoke[kind - 1][1];
    e->ParticleLife = 70;
  }
  // The editor's fires age out after 500 steps; these stay for the whole
  // run so that the load holds steady.
  e->Ages = false;
  return e;
}

struct Scene {
  TMap map{false};
  TRandom random{2024};
  TGameTime time = 0;

  Scene() {
    map.SetSize(kMapSide, kMapSide);
    map.MapReady = map.ObjectsReady = true;
    // Half flames, half smoke, spread over the middle of the view.
    for (int i = 0; i < kEmitters; ++i) {
      std::unique_ptr<TObjekt> emitter = FireEmitter(i % 2 == 0 ? 0 : 1 + (i / 2) % 5);
      emitter->CellX = static_cast<uint16_t>(kCentre - 12 + random.Random(24));
      emitter->CellY = static_cast<uint16_t>(kCentre - 9 + random.Random(18));
      map.Insert(emitter);
    }
    // Run until the particle population has settled.
    for (int i = 0; i < 200; ++i) Step(true);
  }

  // Animation of the cells around the view, ageing, removals and spawns;
  // with `move`, also the motion pass.
  void Step(bool move) {
    time = (time + 1) % 86'400;
    const int x0 = kCentre - 1024 / 64 - 1;
    const int y0 = kCentre - 768 / 64 - 1;
    for (int y = y0; y <= y0 + kViewRows; ++y) {
      for (int x = x0; x <= x0 + kViewColumns; ++x) {
        for (TObjekt* o = map.CellHead(x, y); o != nullptr; o = o->NextInCell) {
          o->Animate(time, map.SpawnList, random);
        }
      }
    }
    for (TObjekt* o = map.FirstAgeing(); o != nullptr; o = TMap::NextAgeing(*o)) {
      o->Age(map.SpawnList, map.RemovalList, time);
    }
    for (TObjekt* gone : map.RemovalList.Detach()) map.DestroyObject(*gone);
    for (TSpawnEntry& entry : map.SpawnList.Detach()) {
      if (entry.AppendToCell) {
        map.Insert(entry.Object);
      } else {
        map.InsertAtHead(entry.Object);
      }
    }
    if (move) {
      TObjekt* o = map.FirstMoving();
      while (o != nullptr) {
        const TMoveOutcome outcome = map.Move(*o);
        TObjekt* next = TMap::NextMoving(*o);
        if (outcome == TMoveOutcome::Stop) map.RemoveMoving(*o);
        if (outcome == TMoveOutcome::Destroyed) map.DestroyObject(*o);
        o = next;
      }
    }
  }
};

double ThreadMicroseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// 1,000 steps of animation and ageing (with the removals and spawns they
// cause); the particles also move between steps, untimed, so that they
// spread over cells as in play.
void BM_ParticleSteps(benchmark::State& state) {
  double timed = 0;
  double steps = 0;
  size_t particles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene;
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) {
      const double start = ThreadMicroseconds();
      scene.Step(false);
      timed += ThreadMicroseconds() - start;
      state.PauseTiming();
      TObjekt* o = scene.map.FirstMoving();
      while (o != nullptr) {
        const TMoveOutcome outcome = scene.map.Move(*o);
        TObjekt* next = TMap::NextMoving(*o);
        if (outcome == TMoveOutcome::Stop) scene.map.RemoveMoving(*o);
        if (outcome == TMoveOutcome::Destroyed) scene.map.DestroyObject(*o);
        o = next;
      }
      state.ResumeTiming();
      benchmark::ClobberMemory();
    }
    steps += kSteps;
    particles = scene.map.AgeingCount();
  }
  const double average = timed / steps;
  state.counters["particles"] = static_cast<double>(particles);
  state.counters["avg_step_us"] = average;
  state.counters["budget_us"] = kBudgetMicroseconds;
  state.counters["budget_share"] = average / kBudgetMicroseconds;
}
BENCHMARK(BM_ParticleSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same scene with the motion pass timed as well, for comparison.
void BM_ParticleStepsWithMotion(benchmark::State& state) {
  double timed = 0;
  double steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene;
    state.ResumeTiming();
    const double start = ThreadMicroseconds();
    for (int i = 0; i < kSteps; ++i) scene.Step(true);
    timed += ThreadMicroseconds() - start;
    steps += kSteps;
    benchmark::ClobberMemory();
  }
  state.counters["avg_step_us"] = timed / steps;
  state.counters["budget_share"] = timed / steps / kBudgetMicroseconds;
}
BENCHMARK(BM_ParticleStepsWithMotion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
