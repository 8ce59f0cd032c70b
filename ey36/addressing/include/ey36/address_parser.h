// Gate address parsers of ey36link (function codes 3 and 4).
//
// Wiring from the driver entry: build a ParseEnv per request and call
//   ey36::ParseEnv env{{reporter, ey36::QibHostGates(), driverNumber, clientId},
//                      initialisationComplete, threadsSwitch.get(), enableHook};
//   return ey36::SingleAddressParser(model, *static_cast<GateParseRecord*>(request->data), env);
// (BlockAddressParser alike). threadsSwitch is the instance's "ThreadsSwitch%d" event; the parser
// takes it (30 s on the driver clock) around the general parse and the TAG_INFO registration and
// signals it again. enableHook, when set, is called when a parse after initialisation makes an MFA
// spontaneous (a polled-only slot turned into its plain kind, or the first gate of a new MFA of a
// known station): it sets the instance's enable fields from the request and calls
// EnableSpontanResponse. It runs while the parse holds ThreadsSwitch, so it must not wait for it.
#pragma once

#include <cstdint>
#include <functional>

#include "ey36/ey36_model.h"
#include "ey36/host_gates.h"
#include "vpi.h"

namespace platform {
class Event;
}

namespace ey36 {

inline constexpr int kParseAccepted = 0;
inline constexpr int kParseRefused = 1;
inline constexpr int64_t kThreadsSwitchWaitMs = 30000;

// The MFA whose spontaneous responses are to be enabled at once.
struct SpontanEnableRequest {
  int island;
  int station;
  int mfa;
  uint8_t typeA;
  uint8_t typeB;
};

struct ParseEnv : HostEnv {
  bool initialised = false;                  // the instance's initialisation-complete flag
  platform::Event* threadsSwitch = nullptr;  // nullptr: no other holder (pure tests)
  std::function<void(const SpontanEnableRequest&)> enableSpontan;  // may be empty
};

// 0 accepted, 1 refused (with its message). Fills the record's driver address words.
int SingleAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env);

// Parses the first gate of a block and checks that the block can be read: a plain kind that a
// block read supports, inside the station's 256 MFAs.
int BlockAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env);

}  // namespace ey36
