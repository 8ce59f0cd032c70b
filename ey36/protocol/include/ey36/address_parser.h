// Gate address grammar of ey36link (function codes 3 and 4), without the instance's locks.
//
// A parse runs in two steps: ParseGateAddress parses the special gates at once and only
// recognises a station gate; the driver's handler (ey36/gate_parse.h) then asks the host, takes
// the instance's ThreadsSwitch, calls ParseStationGate and registers the gate in TAG_INFO.
// env.enableSpontan, when set, is called when a parse after initialisation makes an MFA
// spontaneous (a polled-only slot turned into its plain kind, or the first gate of a new MFA of a
// known station). It runs while the handler holds ThreadsSwitch, so it must not wait for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ey36/ey36_model.h"
#include "ey36/host_gates.h"
#include "vpi.h"

namespace ey36 {

inline constexpr int kParseAccepted = 0;
inline constexpr int kParseRefused = 1;

// The MFA whose spontaneous responses are to be enabled at once.
struct SpontanEnableRequest {
  int island;
  int station;
  int mfa;
  uint8_t typeA;
  uint8_t typeB;
};

struct ParseEnv : HostEnv {
  bool initialised = false;  // the instance's initialisation-complete flag
  std::function<void(const SpontanEnableRequest&)> enableSpontan;  // may be empty
};

// The address text of a record as the parsers see it: at most 255 characters.
std::string AddressText(const GateParseRecord& record);

// What the first step found: a finished parse (0 accepted, 1 refused with its message), or a
// station gate left for ParseStationGate.
struct AddressParse {
  int result = kParseAccepted;
  bool stationGate = false;
};

// The special gates, whole; blockMode skips the gate-type tests of a block's first gate.
AddressParse ParseGateAddress(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                              bool blockMode);

// A station gate: its fields, its station (created and queued when new) and its MFA's kinds.
// 0 accepted, 1 refused (with its message). Fills the record's driver address words.
int ParseStationGate(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                     bool blockMode);

// After the first gate of a block parsed: a plain kind that a block read supports, inside the
// station's 256 MFAs (messages 285 and 284).
int CheckBlockGate(const GateParseRecord& record, const ParseEnv& env);

}  // namespace ey36
