// The host's limits on logins per source address: one password check in
// flight at a time, a minute's refusal after repeated failures, and a cap
// on new accounts. Time is counted in whole seconds by Tick, which the
// host's once-a-second network tick calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

struct TLoginLimitFigures {
  uint32_t FailuresBeforeRefusal = 5;
  int64_t FailureWindowSeconds = 60;
  int64_t RefusalSeconds = 60;
  uint32_t AccountsPerWindow = 10;
  int64_t AccountWindowSeconds = 3600;
  // Addresses remembered at once; past it the quietest record is forgotten,
  // so a flood from many addresses cannot grow the table without end.
  size_t MaxAddresses = 4096;
};

enum class TLoginGate {
  Open,     // a check may start
  Busy,     // a check from this address is still running
  Refused,  // too many failures lately
};

class TLoginLimits {
 public:
  // With enforced false (a server option for tests and load tests) every
  // gate stays open and no account is refused.
  explicit TLoginLimits(bool enforced = true, TLoginLimitFigures figures = {});

  // One second has passed; records with nothing left to remember go.
  void Tick();

  TLoginGate Gate(const std::string& address) const;
  bool MayCreateAccount(const std::string& address) const;

  void CheckStarted(const std::string& address);
  // failed: the password did not open the account.
  void CheckEnded(const std::string& address, bool failed);
  void AccountCreated(const std::string& address);

  size_t TrackedAddresses() const { return records_.size(); }
  bool Enforced() const { return enforced_; }

 private:
  struct Record {
    uint32_t checksInFlight = 0;
    std::deque<int64_t> failures;  // seconds of the recent failures
    int64_t refusedUntil = 0;
    std::deque<int64_t> accounts;  // seconds of the recent new accounts
    int64_t lastSeen = 0;
  };

  Record& Touch(const std::string& address);
  const Record* Find(const std::string& address) const;
  void Forget(Record& record) const;
  bool Quiet(const Record& record) const;

  bool enforced_;
  TLoginLimitFigures figures_;
  int64_t now_ = 0;
  std::unordered_map<std::string, Record> records_;
};
