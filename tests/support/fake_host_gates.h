// A host gate database in memory for the pure addressing tests: gates by address text, scripted
// failures, and a record of every call.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ey36/host_gates.h"
#include "qibcore.h"

namespace ey36_test {

// Cook and the put calls never check that a gate was defined; they fail only for ids scripted to
// fail. Client ids are ignored throughout, as is the lookup's second argument.
class FakeHostGates : public ey36::HostGates {
 public:
  struct Stored {
    uint32_t gateId;
    int32_t kind;
    double value;
    int64_t timeStamp;
  };

  void Define(const std::string& address, uint32_t gateId) {
    std::lock_guard lock(mutex_);
    gates_[address] = gateId;
  }
  void FailLookup(const std::string& address, QibStatus rc) {
    std::lock_guard lock(mutex_);
    lookupFailures_[address] = rc;
  }
  void FailCook(uint32_t gateId) { cookFailures_.insert(gateId); }
  void FailPut(uint32_t gateId) { putFailures_.insert(gateId); }

  QibStatus GetGateIdByAddressStr(QibClientId, uint32_t, const char* address,
                                  uint32_t* gateId) const override {
    std::lock_guard lock(mutex_);
    // Noted before the outcome is known, so failed lookups count too. A scripted failure wins even
    // over a defined address, and *gateId is written only on success.
    asked_.emplace_back(address);
    if (auto f = lookupFailures_.find(address); f != lookupFailures_.end()) return f->second;
    auto it = gates_.find(address);
    if (it == gates_.end()) return QIB_ERR_NOT_FOUND;
    *gateId = it->second;
    return QIB_OK;
  }
  // Takes the upper 16 bits as unsigned tenths: raw 0x00FB0000 gives 251, so 25.1, and the lower
  // half is dropped. A gate set to fail leaves *value untouched.
  QibStatus Cook(QibClientId, uint32_t gateId, uint32_t raw, double* value) const override {
    if (cookFailures_.count(gateId)) return QIB_ERR_BAD_GATE;
    *value = double(raw >> 16) / 10.0;
    return QIB_OK;
  }
  QibStatus PutGateVal(QibClientId, uint32_t gateId, int32_t kind, double value,
                       int64_t timeStamp) const override {
    std::lock_guard lock(mutex_);
    // Kept before the failure check, so a refused put still appears in StoredValues().
    stored_.push_back({gateId, kind, value, timeStamp});
    return putFailures_.count(gateId) ? QIB_ERR_BAD_GATE : QIB_OK;
  }
  QibStatus PutGateStr(QibClientId, uint32_t gateId, int32_t kind,
                       const char* text) const override {
    std::lock_guard lock(mutex_);
    // Gate 12, kind 3 and text ON are kept as 12/3/ON.
    texts_.emplace_back(std::to_string(gateId) + "/" + std::to_string(kind) + "/" + text);
    return putFailures_.count(gateId) ? QIB_ERR_BAD_GATE : QIB_OK;
  }

  // Returns a copy made under the lock, so a test can walk it while other threads go on adding.
  std::vector<std::string> Asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  void ClearAsked() {
    std::lock_guard lock(mutex_);
    asked_.clear();
  }
  std::vector<Stored> StoredValues() const {
    std::lock_guard lock(mutex_);
    return stored_;
  }
  std::vector<std::string> StoredTexts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  // Mutable because the const overrides have to lock and record.
  mutable std::mutex mutex_;
  std::map<std::string, uint32_t> gates_;
  std::map<std::string, QibStatus> lookupFailures_;
  std::set<uint32_t> cookFailures_;
  std::set<uint32_t> putFailures_;
  mutable std::vector<std::string> asked_;
  mutable std::vector<Stored> stored_;
  mutable std::vector<std::string> texts_;
};

}  // namespace ey36_test
