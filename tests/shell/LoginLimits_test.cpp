// The per-address login limits on their own clock, and the login workers'
// bound of two checks at a time.
#include "shell/LoginLimitsU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "shell/LoginWorkerU.h"

namespace {

constexpr const char* kA = "10.0.0.1";
constexpr const char* kB = "10.0.0.2";

// One failed login for the address: the check is opened and then closed with true, which counts as
// a failure. The success test below closes with false, and that counts nothing.
void Fail(TLoginLimits& limits, const std::string& address) {
  limits.CheckStarted(address);
  limits.CheckEnded(address, true);
}

// Each Tick moves the limits' own clock on by one second. For example, 59 calls followed by one
// more end a 60-second refusal.
void Ticks(TLoginLimits& limits, int seconds) {
  for (int i = 0; i < seconds; ++i) limits.Tick();
}

TEST(LoginLimits, FailuresWithinAMinuteRefuseTheAddressForAMinute) {
  struct Case {
    const char* what;
    int failures;
    int secondsBetween;  // between consecutive failures
    TLoginGate expected;
  };
  // The first failure is at second 0, so the span of the failures is (failures - 1) *
  // secondsBetween. Five failures 14 s apart span 56 s, inside the minute, so the address is
  // refused. Five failures 16 s apart span 64 s, so the first has aged out when the fifth arrives
  // and the gate stays open. Four failures at once stay open, which puts the threshold at five.
  const Case cases[] = {
      {"four failures", 4, 0, TLoginGate::Open},
      {"five at once", 5, 0, TLoginGate::Refused},
      {"five within 59 s", 5, 14, TLoginGate::Refused},
      {"five spread over more than a minute", 5, 16, TLoginGate::Open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLoginLimits limits;
    for (int i = 0; i < c.failures; ++i) {
      if (i > 0) Ticks(limits, c.secondsBetween);
      Fail(limits, kA);
    }
    EXPECT_EQ(limits.Gate(kA), c.expected);
    // Failures are kept per address, so a second address is never touched by the first one's
    // count.
    EXPECT_EQ(limits.Gate(kB), TLoginGate::Open);
  }
}

TEST(LoginLimits, ARefusalEndsAfterSixtySecondsAndStartsTheCountAfresh) {
  TLoginLimits limits;
  for (int i = 0; i < 5; ++i) Fail(limits, kA);
  // After 59 seconds the refusal still holds, and the 60th Tick ends it. The single failure that
  // follows leaves the gate open, which shows the five earlier failures were dropped rather than
  // carried into a new count.
  Ticks(limits, 59);
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Refused);
  limits.Tick();
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Open);
  Fail(limits, kA);
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Open);
}

TEST(LoginLimits, OneCheckPerAddressAtATimeAndSuccessesCountNothing) {
  TLoginLimits limits;
  limits.CheckStarted(kA);
  // While a check for an address is running, that address reports Busy until CheckEnded. Other
  // addresses stay open.
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Busy);
  EXPECT_EQ(limits.Gate(kB), TLoginGate::Open);
  limits.CheckEnded(kA, false);
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Open);
  for (int i = 0; i < 20; ++i) {
    limits.CheckStarted(kA);
    limits.CheckEnded(kA, false);
  }
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Open);
  // Nothing left to remember: the record goes.
  limits.Tick();
  EXPECT_EQ(limits.TrackedAddresses(), 0u);
}

TEST(LoginLimits, TenNewAccountsAnHourPerAddress) {
  TLoginLimits limits;
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(limits.MayCreateAccount(kA)) << i;
    limits.AccountCreated(kA);
    limits.Tick();
  }
  EXPECT_FALSE(limits.MayCreateAccount(kA));
  EXPECT_TRUE(limits.MayCreateAccount(kB));
  // The first account of the hour was made at second 0.
  Ticks(limits, 3600 - 10 - 1);
  EXPECT_FALSE(limits.MayCreateAccount(kA));
  limits.Tick();
  EXPECT_TRUE(limits.MayCreateAccount(kA));
}

TEST(LoginLimits, WithoutEnforcementEveryGateStaysOpen) {
  // Constructed with false, the limits record calls but never close a gate. A running check, ten
  // failures and twenty accounts all leave the address open.
  TLoginLimits limits(false);
  limits.CheckStarted(kA);
  for (int i = 0; i < 10; ++i) Fail(limits, kA);
  for (int i = 0; i < 20; ++i) limits.AccountCreated(kA);
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Open);
  EXPECT_TRUE(limits.MayCreateAccount(kA));
}

TEST(LoginLimits, ManyAddressesKeepTheTableBoundedAndARunningCheckIsNeverForgotten) {
  TLoginLimitFigures figures;
  figures.MaxAddresses = 8;
  TLoginLimits limits(true, figures);
  limits.CheckStarted(kA);
  // A hundred different failing addresses must not grow the table past MaxAddresses. Address kA,
  // with its check still running, must keep its record and stay Busy.
  for (int i = 0; i < 100; ++i) Fail(limits, "10.1.0." + std::to_string(i));
  EXPECT_LE(limits.TrackedAddresses(), 8u);
  EXPECT_EQ(limits.Gate(kA), TLoginGate::Busy);
}

// --- The workers ---

TEST(LoginWorker, RunsAtMostTwoJobsAtOnceAndHandsBackEveryOutcomeWithItsTicket) {
  TLoginWorker worker;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  bool release = false;
  // Each job counts itself as running under the mutex, records the highest count seen, and blocks
  // until release. It then returns an outcome whose Opens follows the ticket's parity.
  const auto job = [&](bool opens) {
    return [&, opens] {
      std::unique_lock lock(mutex);
      most = std::max(most, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
      --running;
      TLoginOutcome outcome;
      outcome.Opens = opens;
      return outcome;
    };
  };
  for (uint64_t ticket = 1; ticket <= 6; ++ticket) worker.Submit(ticket, job(ticket % 2 == 0));
  {
    std::unique_lock lock(mutex);
    // Both running jobs stay blocked here. A bounded worker can therefore start no third job, and
    // most cannot pass 2 before the release.
    changed.wait(lock, [&] { return running == 2; });
  }
  // Outcomes appear only for jobs that have finished, so nothing can be collected while both are
  // held.
  EXPECT_TRUE(worker.Collect().empty());
  {
    std::lock_guard lock(mutex);
    // The flag is set under the mutex so that a job between testing the predicate and waiting
    // cannot miss it.
    release = true;
  }
  changed.notify_all();
  // WaitIdle comes before Collect so that all six outcomes are present, not just the ones finished
  // so far.
  worker.WaitIdle();
  const auto outcomes = worker.Collect();
  ASSERT_EQ(outcomes.size(), 6u);
  // Indexes 1 to 6 are used. Each ticket must appear exactly once, and its Opens must match its
  // parity, so every outcome stays paired with its own ticket whatever order the jobs finish in.
  std::vector<bool> seen(7, false);
  for (const TLoginOutcome& outcome : outcomes) {
    ASSERT_GE(outcome.Ticket, 1u);
    ASSERT_LE(outcome.Ticket, 6u);
    EXPECT_FALSE(seen[outcome.Ticket]);
    seen[outcome.Ticket] = true;
    EXPECT_EQ(outcome.Opens, outcome.Ticket % 2 == 0);
  }
  EXPECT_EQ(most, 2);
  EXPECT_EQ(worker.Pending(), 0u);
}

TEST(LoginWorker, AJobThatRaisesEndsWithItsErrorAndTheWorkerGoesOn) {
  TLoginWorker worker;
  // The exception's message becomes the outcome's Error, Opens stays false, and the next job still
  // runs.
  worker.Submit(7, []() -> TLoginOutcome { throw std::runtime_error("out of memory"); });
  worker.Submit(8, [] {
    TLoginOutcome outcome;
    outcome.Opens = true;
    return outcome;
  });
  worker.WaitIdle();
  auto outcomes = worker.Collect();
  ASSERT_EQ(outcomes.size(), 2u);
  // Outcomes come back in no fixed order, so they are sorted by ticket before indexing.
  std::sort(outcomes.begin(), outcomes.end(),
            [](const auto& a, const auto& b) { return a.Ticket < b.Ticket; });
  EXPECT_EQ(outcomes[0].Error, "out of memory");
  EXPECT_FALSE(outcomes[0].Opens);
  EXPECT_TRUE(outcomes[1].Error.empty());
  EXPECT_TRUE(outcomes[1].Opens);
}

}  // namespace
