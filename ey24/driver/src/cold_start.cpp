/*
 * Brings up one driver number. ColdStart obtains its instance, starts the error-management thread
 * and then adds, in order, the configuration, the host client, the trace, the port and the two
 * working threads. A start that does not use the port ends early with success. A failed step
 * returns at once and leaves what was already made for EndVpi to take down.
 */
#include <cstdio>

#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "frame/cold_start_support.h"
#include "frame/reporter.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int32_t kShortestTimeout = 500;
// 240 s: the Numotel exchanges set their own waits.
constexpr int32_t kPortReadTimeout = 24000;

// Every flag, byte table and link field back to its start value.
void ResetNumotelState(DriverInstance& instance) {
  NumotelState& n = instance.numotel;
  instance.stop.Clear();
  n.reset = false;
  n.resetRequests = 0;
  n.startUpThreads = 0;
  n.commInitialised = false;
  n.linkState = kLinkStarted;
  n.linkError = 0;
  n.lastErrorCode = 0;
  n.lastErrorStation = 0;
  for (int s = 0; s < kStationCount; ++s) {
    n.online[s] = 0;
    n.hasGates[s] = 0;
    n.stationKind[s] = 0;
  }
  n.commThreads = 0;
  n.startUpsRunning = 0;
  n.timedConnectionRunning = false;
  n.historyCounter = 0;
  instance.alarmWord.Set(0);
}

}  // namespace

frame::EntryResult ColdStart(VpiRequest* request) {
  const int nn = static_cast<int>(request->driverNumber);
  DriverInstance* instance =
      frame::StartInstance<DriverInstance>(Blocks(), Catalogue(), *request, nn);
  if (instance == nullptr) return frame::kEntryNotDone;
  const auto* params = static_cast<const StartParams*>(request->data);

  // EndVpi polls this flag while it waits for ThreadShutDown, so it has to be false before that
  // thread starts.
  instance->shutdownComplete = false;
  instance->BindAlarmGate(Catalogue());

  // EndOrdered answers false until clientMade is set, so this thread can run before the client
  // exists.
  if (!instance->StartErrorManagementThread(Catalogue(), kThreadStack,
                                            [instance] { return EndOrdered(*instance); }))
    return frame::kEntryNotDone;

  Catalogue().Report(msg::kDriverVersionCompiledOn, frame::kClassInfo);
  // The host's err takes one text; the version argument has no place in it.
  QibErr(frame::kClassInfo, "VpiS2N: SAUTER 2400-S2N driver,");

  instance->criticalSectionsInitialised = false;
  instance->com.usePort = params->usePort != 0;
  // Without the port nothing below is made: no client, no point table and no working threads.
  // SingleAddressParser tests the table pointer for this reason.
  if (!instance->com.usePort) return frame::kEntryOk;

  // A host time-out of 200 is raised to 500 with a warning; 500 and above are taken as given.
  if (params->timeout < kShortestTimeout) {
    Catalogue().Report(msg::kColdstartWarningTimeOut, frame::kClassInfo, nn);
    instance->com.timeout = kShortestTimeout;
  } else {
    instance->com.timeout = params->timeout;
  }

  // Has to come before the working threads start, because a later reset would wipe the counts and
  // the link state they keep.
  ResetNumotelState(*instance);
  ReadInitFile(*instance);
  instance->numotel.points = std::make_unique<ReportPointTable>();

  char clientName[32];
  std::snprintf(clientName, sizeof clientName, "VPIS2N No_%.2d", nn);
  if (QibMkClient(clientName, 1, 0, &instance->clientId) != QIB_OK) return frame::kEntryFailed;
  // Set only once clientId is valid, since EndOrdered and EndVpi use the id as soon as they see
  // this flag.
  instance->clientMade = true;

  instance->StartTrace(Catalogue(), TraceKeysReader(instance->numotel.initFileName, nn));

  if (!frame::OpenStartPort(instance->com, *params, kPortReadTimeout)) {
    Catalogue().Report(msg::kColdStartErrorOpeningComPort, frame::kClassInfo, nn);
    return frame::kEntryNotDone;
  }

  if (const int err = StartUnsolThread(*instance); err != 0) {
    Catalogue().Report(msg::kColdStartErrorStartingUnsolicitedThreadErr, frame::kClassInfo, nn,
                       static_cast<unsigned>(err));
    return frame::kEntryNotDone;
  }
  if (!instance->shutDownThread.Start([instance] { ThreadShutDown(*instance); }, kThreadStack)) {
    Catalogue().Report(msg::kColdStartErrorStartingThreadShutDownErr, frame::kClassInfo, nn,
                       static_cast<unsigned>(instance->shutDownThread.StartError()));
    return frame::kEntryNotDone;
  }

  // ParsedLate measures from this moment whether a gate was parsed well after the start.
  instance->numotel.startTime = platform::WallNow();
  instance->criticalSectionsInitialised = true;
  Catalogue().Report(msg::kColdStartDriverStartedSuccessfully, frame::kClassInfo, nn);
  return frame::kEntryOk;
}

}  // namespace ey24
