/*
 * Keeps one record per source address with its running checks, recent failure and account times,
 * and a refusal deadline, on a clock of whole seconds that Tick advances. Gate and
 * MayCreateAccount only read. CheckStarted, CheckEnded and AccountCreated create the record if it
 * is missing and stamp it as seen. Failures within the window pile up until enough of them set a
 * refusal.
 */
#include "shell/LoginLimitsU.h"

#include <algorithm>

TLoginLimits::TLoginLimits(bool enforced, TLoginLimitFigures figures)
    : enforced_(enforced), figures_(figures) {}

void TLoginLimits::Tick() {
  ++now_;
  for (auto it = records_.begin(); it != records_.end();) {
    Forget(it->second);
    // erase returns the next iterator, so the loop advances only when the record is kept.
    it = Quiet(it->second) ? records_.erase(it) : std::next(it);
  }
}

void TLoginLimits::Forget(Record& record) const {
  while (!record.failures.empty() &&
         now_ - record.failures.front() >= figures_.FailureWindowSeconds) {
    record.failures.pop_front();
  }
  while (!record.accounts.empty() &&
         now_ - record.accounts.front() >= figures_.AccountWindowSeconds) {
    record.accounts.pop_front();
  }
}

bool TLoginLimits::Quiet(const Record& record) const {
  return record.checksInFlight == 0 && record.failures.empty() && record.accounts.empty() &&
         record.refusedUntil <= now_;
}

const TLoginLimits::Record* TLoginLimits::Find(const std::string& address) const {
  const auto it = records_.find(address);
  return it == records_.end() ? nullptr : &it->second;
}

TLoginLimits::Record& TLoginLimits::Touch(const std::string& address) {
  auto it = records_.find(address);
  if (it == records_.end()) {
    // Only records with no check running may be evicted, so when every record has a check running
    // the table grows past MaxAddresses.
    if (records_.size() >= figures_.MaxAddresses) {
      // The record seen longest ago without a check running makes room.
      auto oldest = records_.end();
      for (auto candidate = records_.begin(); candidate != records_.end(); ++candidate) {
        if (candidate->second.checksInFlight != 0) continue;
        if (oldest == records_.end() || candidate->second.lastSeen < oldest->second.lastSeen) {
          oldest = candidate;
        }
      }
      if (oldest != records_.end()) records_.erase(oldest);
    }
    it = records_.emplace(address, Record{}).first;
  }
  it->second.lastSeen = now_;
  return it->second;
}

TLoginGate TLoginLimits::Gate(const std::string& address) const {
  if (!enforced_) return TLoginGate::Open;
  const Record* record = Find(address);
  if (record == nullptr) return TLoginGate::Open;
  if (record->refusedUntil > now_) return TLoginGate::Refused;
  if (record->checksInFlight > 0) return TLoginGate::Busy;
  return TLoginGate::Open;
}

bool TLoginLimits::MayCreateAccount(const std::string& address) const {
  if (!enforced_) return true;
  const Record* record = Find(address);
  if (record == nullptr) return true;
  // Counts only times still inside the window, since entries that have aged out can remain until
  // the next Forget.
  const auto recent =
      std::count_if(record->accounts.begin(), record->accounts.end(),
                    [this](int64_t at) { return now_ - at < figures_.AccountWindowSeconds; });
  return static_cast<uint32_t>(recent) < figures_.AccountsPerWindow;
}

void TLoginLimits::CheckStarted(const std::string& address) {
  ++Touch(address).checksInFlight;
}

void TLoginLimits::CheckEnded(const std::string& address, bool failed) {
  Record& record = Touch(address);
  // The guard keeps a CheckEnded with no matching CheckStarted from wrapping the unsigned count.
  if (record.checksInFlight > 0) --record.checksInFlight;
  if (!failed) return;
  Forget(record);
  record.failures.push_back(now_);
  // With the defaults, the fifth failure within 60 seconds refuses the address for 60 seconds.
  // Clearing the list makes counting start afresh afterwards.
  if (record.failures.size() >= figures_.FailuresBeforeRefusal) {
    record.refusedUntil = now_ + figures_.RefusalSeconds;
    record.failures.clear();
  }
}

void TLoginLimits::AccountCreated(const std::string& address) {
  Record& record = Touch(address);
  Forget(record);
  record.accounts.push_back(now_);
}
