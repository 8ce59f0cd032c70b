// From a station data item to its gate: the gate names built from a key, their look-up in the
// TAG_INFO table, and storing values and texts through the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ey36/ey36_model.h"
#include "ey36/host_gates.h"

namespace ey36 {

inline constexpr uint16_t kNoBit = 0xFF;

struct StationTagKey {
  uint16_t island = 0;
  uint16_t typeCode = 0;  // memory type
  uint16_t mfa = 0;
  uint16_t station = 0;
  uint8_t dw = 0;
  uint16_t bit = kNoBit;
};

// The names tried for a key, in order. A numeric name (a type without type string and no bit)
// has no second name; a key with a bit whose type has no type string has no name at all.
struct StationTagNames {
  enum Kind { kTyped, kNumeric, kBit, kNone } kind = kNone;
  std::string first;
  std::string second;
};
StationTagNames BuildStationTagNames(const StationTagKey& key);

// 0 and the gate id when TAG_INFO holds exactly this address; else 5 and 0xFFFF.
int FindGateIdByAddress(const Ey36Model& model, std::string_view address, uint32_t* gateId);

// True and the gate id of the first name found; false with message 597, 598 or 596.
bool FindStationTagId(const Ey36Model& model, const HostEnv& env, const StationTagKey& key,
                      uint32_t* gateId);

// Cooks raw through the host and stores it with the time stamp (0: now). False only when no gate
// was found (messages 592, 593, 591); cooking and storing failures are reported (594, 595) and the
// result stays true. After a failed cook nothing is stored, so the gate keeps its last value.
bool StoreTagValue(const Ey36Model& model, const HostEnv& env, const StationTagKey& key,
                   uint32_t raw, int64_t timeStamp);

// Stores text into the string gate of the address; true when stored (else message 588, 589, 590).
bool StoreStrInStringTag(const HostEnv& env, const char* address, const char* text);

}  // namespace ey36
