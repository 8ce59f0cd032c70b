// Steps of a driver's ColdStart that every driver takes the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/instance_block.h"
#include "frame/message_catalogue.h"
#include "frame/serial_com_state.h"
#include "frame/trace_log.h"
#include "vpi.h"

namespace frame {

// The opening of every ColdStart: builds the driver's instance in the host's block, creates its
// running-thread count and takes its .emm file's flags. Null when the request lacks its block or
// start parameters, or when the block holds an instance already: a running block keeps running
// untouched.
template <class Instance>
Instance* StartInstance(InstanceBlocks& blocks, MessageCatalogue& catalogue,
                        const VpiRequest& request, int driverNumber) {
  if (request.instance == nullptr || request.data == nullptr) return nullptr;
  Instance* instance = blocks.Construct<Instance>(request.instance, driverNumber, &catalogue);
  if (instance != nullptr) instance->OpenCore(catalogue);
  return instance;
}

// Opens the port of the start parameters into com: their line settings with the profile's flow
// flags, the host's port map, read time-out readTimeout. False when it does not open.
bool OpenStartPort(ComState& com, const StartParams& params, int32_t readTimeout);

// The port name of the start parameters, which need not end in a zero.
std::string StartPortName(const StartParams& params);

// Creates the instance's trace log (null on failure) and points the port's
// trace at it.
std::unique_ptr<TraceLog> StartComTrace(ComState& com, TraceLogOptions options);

// Tells the host the file the driver takes its configuration from (also when it is missing), so
// that a reload starts the driver again when it changed, and the lines, counted from 1, that the
// driver found fault with, so that the host's check and start can name them. Nothing where the
// host does not offer the calls.
void TellConfigFile(int driverNumber, const std::string& fileName,
                    const std::vector<int>& problemLines = {});

// The err line for a thread that would not start:
// "<driverTag>NN> ColdStart() error, starting <what>, err <error>".
void ReportStartFailure(const char* driverTag, int driverNumber, const char* what, unsigned error);

}  // namespace frame
