// The kinds of an MFA: combining its two type slots, registering a gate's kind, and the type texts
// of the variable lists.
#pragma once

#include <string_view>

#include "ey36/address_parser.h"

namespace ey36 {

struct DataTypeClasses {
  int analog;
  int counter;
  int binary;
};

// Sorts the two slots into analog, counter and binary (144 when absent). False, with message 0, 1
// or 2, when both fall into one class; the class then keeps the first slot.
bool GetDataTypes(frame::Reporter& reporter, int driverNumber, int typeA, int typeB,
                  DataTypeClasses* out);

// Memory type of a variable-list type text and its telegram data-type number; memory type 0 and
// message 286 for an unknown text.
int GetMemTypeFromTypeStr(frame::Reporter& reporter, int driverNumber, std::string_view type,
                          int* dataType);

// Enters the parsed gate's kind (record.memoryType, record.bit) into its MFA entry and decides the
// MFA's spontaneous flags. text is the gate's address text; stationQueued tells that this parse
// created the station and queued it for initialisation, which enables its MFAs anyway.
// After initialisation, env.enableSpontan is called for an MFA that becomes spontaneous: a slot
// that turns from its polled-only kind to the plain kind, or the first gate of a new MFA.
bool RegisterMfaTypes(Ey36Model& model, const GateParseRecord& record, std::string_view text,
                      int island, const ParseEnv& env, bool stationQueued = false);

}  // namespace ey36
