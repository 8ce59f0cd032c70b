// Steps of a driver's ColdStart that every driver takes the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame/serial_com_state.h"
#include "frame/trace_log.h"
#include "vpi.h"

namespace frame {

// The port name of the start parameters, which need not end in a zero.
std::string StartPortName(const StartParams& params);

// Takes the line settings of the start parameters, with the flow flags of the driver's profile.
void CopyStartParams(ComState& com, const StartParams& params);

// Creates the instance's trace log (null on failure) and points the port's
// trace at it.
std::unique_ptr<TraceLog> StartComTrace(ComState& com, TraceLogOptions options);

// The err line for a thread that would not start:
// "<driverTag>NN> ColdStart() error, starting <what>, err <error>".
void ReportStartFailure(const char* driverTag, int driverNumber, const char* what, unsigned error);

}  // namespace frame
