// The request dispatch of a driver library: one handler slot per function
// code, empty slots and unknown codes answer 2.
#pragma once

#include <array>
#include <cstdint>

#include "frame/entry_result.h"
#include "vpi.h"

namespace frame {

using VpiHandler = EntryResult (*)(VpiRequest* request);
using DispatchTable = std::array<VpiHandler, VPI_MAX_FUNCTION_CODE + 1>;

class InstanceBlocks;

// Never throws: a handler's exception answers 2.
int32_t Dispatch(const DispatchTable& table, VpiRequest* request) noexcept;

// Dispatch for a driver library: every request but ColdStart, EndVpi and GetVpiInfo holds its
// instance block while it runs, since the host may still call on other threads while EndVpi
// tears the instance down; a block being ended answers 2.
int32_t DispatchHoldingInstance(const DispatchTable& table, InstanceBlocks& blocks,
                                VpiRequest* request) noexcept;

}  // namespace frame
