/*
 * Brings one driver instance up from a start request: alarm and trace plumbing first, then the
 * port, the init file, the named events, the host client and lastly the worker threads. A start
 * without a port ends early and still succeeds. A checked step that fails ends the start with
 * kEntryNotDone, so the threads after it never run. The configuration read from the init file
 * decides which threads follow: responses and station checks without Routel, or modem preparation
 * and the watch for incoming calls with it.
 */
#include <algorithm>
#include <cstdio>

#include "ey36/config/init_file.h"
#include "ey36/config/init_file_reader.h"
#include "ey36/config/log_keys.h"
#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "ey36/message_ids.h"
#include "ey36/runtime/instance_table.h"
#include "ey36/runtime/modem_link.h"
#include "ey36/runtime/runtime.h"
#include "frame/cold_start_support.h"
#include "frame/reporter.h"
#include "qibcore.h"

namespace ey36 {

namespace {

constexpr int32_t kShortestTimeout = 100;

}  // namespace

frame::EntryResult ColdStart(VpiRequest* request) {
  // The number is narrowed to 16 bits once; the messages, object names and table entry below all
  // use this value.
  const auto nn = static_cast<uint16_t>(request->driverNumber);
  DriverInstance* instance =
      frame::StartInstance<DriverInstance>(Blocks(), Catalogue(), *request, nn);
  if (instance == nullptr) return frame::kEntryNotDone;
  const auto* params = static_cast<const StartParams*>(request->data);

  instance->initFileName = InitFileName(nn);
  // Passed as a lambda rather than a number, because the result of AlarmDriverNumber depends on
  // the instance's incomingCall flag at the moment of the call.
  instance->BindAlarmGate(Catalogue(), [instance] { return AlarmDriverNumber(*instance); });
  // Bit 0x2 alone is the total NOVANET failure.
  instance->alarmWord.SetReaction(0x2, [instance] { TotalNovanetFailure(*instance); });

  if (!instance->StartErrorManagementThread(Catalogue(), kThreadStack)) return frame::kEntryNotDone;

  instance->StartTrace(Catalogue(), UpdateLogInfoFromInitFile(instance->initFileName, nn));
  Catalogue().Report(msg::kColdStartVersionCompiledOn, frame::kClassDebug, nn);
  // Only driver 1 clears the table, and it does so before the Routel branch enters the new
  // instance, so its own entry survives.
  if (nn == 1) Instances().Clear();
  InitInstanceDefaults(*instance);

  instance->com.usePort = params->usePort != 0;
  // Without a port the instance counts as started, yet the init file is not read and no event,
  // client or worker thread below is made.
  if (!instance->com.usePort) return frame::kEntryOk;

  // With a requested 50 the instance keeps 100 while the port gets 50; with 0 or -1 both get 100.
  instance->com.timeout = std::max(params->timeout, kShortestTimeout);
  // The port waits as long as the host asked (the instance keeps at least one
  // second); a time-out of 0 or less would let a read wait without end.
  if (!frame::OpenStartPort(instance->com, *params,
                            params->timeout > 0 ? params->timeout : kShortestTimeout)) {
    Catalogue().Report(msg::kColdStartFailedToOpen, frame::kClassInfo, static_cast<int>(nn),
                       frame::StartPortName(*params).c_str());
    return frame::kEntryNotDone;
  }

  // Lets the init file text create islands in the model while it is applied; false tells the
  // caller that no island record came back.
  const InitFileEnv initEnv{Catalogue(), nn, [instance](int island) {
                              return instance->model.CreateIsland(island) != nullptr;
                            }};
  if (!ReadInitFile(instance->initFileName, initEnv, instance->config)) {
    Catalogue().Report(msg::kColdStartFailedToReadInitFile, frame::kClassInfo,
                       static_cast<int>(nn));
    return frame::kEntryNotDone;
  }
  // The trace was started before the init file was read, so the settings just read have to be
  // handed over here; traceLog may be empty.
  if (instance->traceLog) instance->traceLog->SetSettings(instance->config.trace);
  ApplyConfiguration(*instance);
  if (instance->config.incomingCallsOnly) {
    // An incoming-only VPI needs a different VPI as its master. 0 counts as not given, and its own
    // number is refused: driver 3 with masterVpi 3 stops here, with masterVpi 1 it goes on.
    if (instance->config.masterVpi == 0) {
      Catalogue().Report(msg::kColdStartFailedMasterVpiNoNotFound, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
    if (instance->config.masterVpi == nn) {
      Catalogue().Report(msg::kColdStartFailedMasterVpiNumberIsEqual, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
    Catalogue().Report(msg::kColdStartThisVpiIsConfiguredAsIncoming, frame::kClassInfo,
                       static_cast<int>(nn), static_cast<int>(nn));
    Catalogue().Report(msg::kColdStartMasterVpiNoForThisVpi, frame::kClassInfo,
                       static_cast<int>(nn), static_cast<int>(instance->config.masterVpi));
  }

  char switchName[48];
  // Driver 7 gives ThreadsSwitch7, while the semaphore name further down pads to two places with a
  // blank. Code that opens either event by name must use exactly the same form.
  std::snprintf(switchName, sizeof switchName, "ThreadsSwitch%d", nn);
  instance->threadsSwitch = platform::OpenEvent(switchName, true);
  if (!instance->threadsSwitch) {
    Catalogue().Report(msg::kFailedToCreateThreadsSwitchEvent, frame::kClassInfo,
                       static_cast<int>(nn));
    return frame::kEntryNotDone;
  }
  std::snprintf(switchName, sizeof switchName, "SemaphoreTelegramRespRcvd%2d", nn);
  instance->semaphoreTelegramRespRcvd = platform::OpenEvent(switchName, true);

  char clientName[32];
  // At least two digits with a leading zero: driver 7 becomes SAUTER_No_07.
  std::snprintf(clientName, sizeof clientName, "SAUTER_No_%.2d", nn);
  if (QibMkClient(clientName, 1, 0, &instance->clientId) != QIB_OK) {
    Catalogue().Report(msg::kColdStartFailedToMakeClient, frame::kClassInfo, static_cast<int>(nn));
    return frame::kEntryNotDone;
  }
  // EndVpi removes the client only if this flag is set, so it must not be set before clientId
  // holds a valid client.
  instance->clientMade = true;

  if (!instance->shutDownThread.Start([instance] { ShutDownThread(*instance); }, kThreadStack)) {
    Catalogue().Report(msg::kColdStartFailedToStartShutDownThread, frame::kClassInfo,
                       static_cast<int>(nn));
    return frame::kEntryNotDone;
  }
  if (!instance->readVarListThread.Start([instance] { ReadVarListThread(*instance); },
                                         kThreadStack)) {
    Catalogue().Report(msg::kColdStartFailedToStartReadVarListThread, frame::kClassInfo,
                       static_cast<int>(nn));
    return frame::kEntryNotDone;
  }
  // Without Routel, island 1 is created and made current before the responses and station threads
  // start, so a current island exists from their first pass.
  if (!instance->config.routelMode) {
    if (instance->model.CreateIsland(1) == nullptr) {
      Catalogue().Report(msg::kColdStartFailedToAllocateMemoryForIsland2, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
    instance->model.currentIsland = 1;
    if (!instance->responsesThread.Start([instance] { ResponsesThread(*instance); },
                                         kThreadStack)) {
      Catalogue().Report(msg::kColdStartFailedToStartResponsesThread, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
    if (!instance->checkStationsThread.Start([instance] { CheckStationsThread(*instance); },
                                             kThreadStack)) {
      Catalogue().Report(msg::kColdStartFailedToStartCheckStationsThread, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
  } else {
    // The instance is entered in the table and the modem reset and set to auto answer before the
    // watch thread starts, so the watch begins on a prepared line.
    Instances().Set(nn, instance);
    instance->modemConnectWrite = &ModemConnectWrite;
    ResetModem(*instance);
    AutoAnswerOn(*instance);
    if (!instance->checkIncomingCallsThread.Start(
            [instance] { CheckIncomingCallsThread(*instance); }, kThreadStack)) {
      Catalogue().Report(msg::kColdStartFailedToStartCheckIncomingCallsThread, frame::kClassInfo,
                         static_cast<int>(nn));
      return frame::kEntryNotDone;
    }
  }
  instance->routel.started = true;

  Catalogue().Report(msg::kColdStartEy3600LoadedSuccessfully, frame::kClassInfo,
                     static_cast<int>(nn));
  return frame::kEntryOk;
}

}  // namespace ey36
