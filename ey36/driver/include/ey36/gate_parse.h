// The address parser handlers of ey36link (function codes 3 and 4).
//
// Wiring from the driver entry: build a ParseEnv per request and call
//   ey36::ParseEnv env{{reporter, ey36::QibHostGates(), driverNumber, clientId},
//                      initialisationComplete, enableHook};
//   return ey36::SingleAddressParser(model, record, env, threadsSwitch.get());
// (BlockAddressParser alike). threadsSwitch is the instance's "ThreadsSwitch%d" event; the handler
// takes it (30 s on the driver clock) around the station-gate parse and the TAG_INFO registration
// and signals it again. nullptr: no other holder (tests).
#pragma once

#include <cstdint>

#include "ey36/address_parser.h"
#include "ey36/runtime/runtime.h"

namespace platform {
class Event;
}

namespace ey36 {

// 0 accepted, 1 refused (with its message). Fills the record's driver address words.
int SingleAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                        platform::Event* threadsSwitch = nullptr);

// Parses the first gate of a block and checks that the block can be read.
int BlockAddressParser(Ey36Model& model, GateParseRecord& record, const ParseEnv& env,
                       platform::Event* threadsSwitch = nullptr);

}  // namespace ey36
