#include <cstdio>

#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "frame/emm_file.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int32_t kShortestTimeout = 500;

void ReportStartFailure(int nn, const char* what, int error) {
  char line[frame::kReportBufferSize];
  std::snprintf(line, sizeof line, "VPIS2N%02d> ColdStart() error, starting %s, err %u", nn, what,
                static_cast<unsigned>(error));
  QibErr(frame::kClassInfo, line);
}

}  // namespace

int32_t ColdStart(VpiRequest* request) {
  auto* params = static_cast<const StartParams*>(request->data);
  if (request->instance == nullptr || params == nullptr) return VPI_NOT_DONE;
  // A block that is running already keeps running untouched.
  DriverInstance* instance = Blocks().Construct<DriverInstance>(request->instance);
  if (instance == nullptr) return VPI_NOT_DONE;

  instance->shutdownComplete = false;
  instance->runningThreads = 0;
  instance->driverNumber = request->driverNumber;
  const int nn = static_cast<int>(instance->driverNumber);
  instance->emmFileName = frame::EmmFileName("vpiS2N%02d.emm", nn);
  frame::LoadEmmFile(instance->emmFileName, Catalogue());
  BindAlarmWord(*instance);

  if (!instance->errorManagementThread.Start([instance] { ErrorManagementThread(*instance); },
                                             kThreadStack)) {
    ReportStartFailure(nn, "error management thread",
                       instance->errorManagementThread.StartError());
    return VPI_NOT_DONE;
  }

  Catalogue().Report(478, frame::kClassInfo);
  // The host's err takes one text; the version argument has no place in it.
  QibErr(frame::kClassInfo, "VpiS2N: SAUTER 2400-S2N driver,");

  instance->criticalSectionsInitialised = false;
  instance->usePort = params->usePort != 0;
  if (!instance->usePort) return VPI_OK;

  instance->timeout = params->timeout;
  if (instance->timeout < kShortestTimeout) {
    Catalogue().Report(479, frame::kClassInfo, nn);
    instance->timeout = kShortestTimeout;
  }

  char clientName[32];
  std::snprintf(clientName, sizeof clientName, "VPIS2N No_%.2d", nn);
  if (QibMkClient(clientName, 1, 0, &instance->clientId) != QIB_OK) return VPI_FAILED;
  instance->clientMade = true;

  // No serial port library is linked into this build yet.
  Catalogue().Report(480, frame::kClassInfo, nn);
  return VPI_NOT_DONE;
}

}  // namespace ey24
