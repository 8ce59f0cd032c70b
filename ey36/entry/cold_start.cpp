/*
 * Builds the driver instance in the host's block, loads its emm file into the catalogue and starts
 * the error management thread, then takes over the port settings. The file name must be set before
 * the thread starts, because the thread keeps checking that file. Only a request without a port
 * ends in VPI_OK.
 */
#include <algorithm>
#include <cstdio>

#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "frame/emm_file.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace ey36 {

namespace {

constexpr int32_t kShortestTimeout = 100;

}  // namespace

int32_t ColdStart(VpiRequest* request) {
  auto* params = static_cast<const StartParams*>(request->data);
  if (request->instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  // A block that is running already keeps running untouched.
  DriverInstance* instance = Blocks().Construct<DriverInstance>(request->instance);
  if (instance == nullptr) return VPI_NOT_DONE;

  instance->runningThreads = 0;
  instance->driverNumber = static_cast<uint16_t>(request->driverNumber);
  const int nn = instance->driverNumber;
  instance->emmFileName = frame::EmmFileName("vpiS36%02d.emm", nn);
  frame::LoadEmmFile(instance->emmFileName, Catalogue());
  BindAlarmWord(*instance);

  // The lambda copies the pointer, so it stays valid after this function returns; the instance
  // itself must outlive the thread.
  if (!instance->errorManagementThread.Start([instance] { ErrorManagementThread(*instance); },
                                             kThreadStack)) {
    char line[frame::kReportBufferSize];
    std::snprintf(line, sizeof line,
                  "VPIS36%02d> ColdStart() error, starting error management thread, err %u", nn,
                  static_cast<unsigned>(instance->errorManagementThread.StartError()));
    QibErr(frame::kClassInfo, line);
    return VPI_NOT_DONE;
  }

  Catalogue().Report(436, frame::kClassDebug, nn);

  instance->usePort = params->usePort != 0;
  if (!instance->usePort) return VPI_OK;

  // Shorter values are raised to the minimum: 40 becomes 100, 250 stays 250.
  instance->timeout = std::max(params->timeout, kShortestTimeout);
  // No serial port library is linked into this build yet.
  Catalogue().Report(437, frame::kClassInfo, nn, params->portName);
  return VPI_NOT_DONE;
}

}  // namespace ey36
