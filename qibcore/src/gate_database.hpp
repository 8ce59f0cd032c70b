// The runtime's gates: definitions, parse-time address words, values,
// texts, flags, and the stations' communication marks.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "qibcore.h"
#include "qibcore_host.hpp"

namespace qibcore {

class GateDatabase {
 public:
  uint32_t Define(const qibhost::GateSpec& spec);
  bool RecordWords(uint32_t gateId, const qibhost::AddressWords& words);

  QibStatus FindByText(uint32_t driverNumber, std::string_view address, uint32_t* gateId) const;
  QibStatus FindByWords(uint32_t driverNumber, int32_t station, int32_t memoryType, int32_t address,
                        int32_t bit, uint32_t* gateId) const;

  // Store calls fill change when the value or text differs from before.
  QibStatus PutValue(uint32_t gateId, double value, int64_t timeStamp,
                     std::optional<qibhost::GateChange>& change);
  QibStatus GetValue(uint32_t gateId, double* value) const;
  QibStatus PutText(uint32_t gateId, std::string_view text, int64_t timeStamp,
                    std::optional<qibhost::GateChange>& change);
  QibStatus GetText(uint32_t gateId, char* buffer, uint32_t size) const;
  QibStatus GetDef(uint32_t gateId, QibGateDef* def) const;
  QibStatus Count(uint32_t* count) const;
  QibStatus SetFlag(uint32_t gateId, int32_t flag, bool on);
  QibStatus Cook(uint32_t gateId, uint32_t raw, double* value) const;
  QibStatus UnCook(uint32_t gateId, double value, uint32_t* raw) const;

  QibStatus SetCommStatus(uint32_t driverNumber, int32_t station, int32_t failed);
  int32_t CommStatus(uint32_t driverNumber, int32_t station) const;

  std::optional<qibhost::GateInfo> Info(uint32_t gateId) const;
  std::vector<qibhost::GateInfo> List(uint32_t driverNumber) const;
  // Takes a driver's gates out of every lookup; their ids are not reused.
  size_t RemoveDriver(uint32_t driverNumber);
  void Clear();

 private:
  using WordsKey = std::tuple<uint32_t, int32_t, int32_t, int32_t, int32_t>;
  const qibhost::GateInfo* Lookup(uint32_t gateId) const;  // caller holds mutex_
  qibhost::GateInfo* Lookup(uint32_t gateId);

  mutable std::mutex mutex_;
  std::vector<qibhost::GateInfo> gates_;  // index = id - 1
  mutable std::vector<uint64_t> emptyReads_;  // index = id - 1
  std::map<std::pair<uint32_t, std::string>, uint32_t, std::less<>> byText_;
  std::map<WordsKey, uint32_t> byWords_;
  std::map<std::pair<uint32_t, int32_t>, int32_t> commMarks_;
};

}  // namespace qibcore
