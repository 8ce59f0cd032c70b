#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "ey36/message_ids.h"
#include "ey36/runtime/instance_table.h"
#include "ey36/runtime/runtime.h"
#include "frame/reporter.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey36 {

namespace {

constexpr int64_t kPollMs = 100;

}  // namespace

frame::EntryResult EndVpi(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  if (instance == nullptr) return frame::kEntryNotDone;
  const int nn = instance->driverNumber;
  instance->RequestStop();
  Catalogue().Report(msg::kEndVpiCalled, frame::kClassInfo, nn);

  // Past the bound the wait stops polling; the joins still keep every thread inside the
  // instance's lifetime.
  const int64_t deadline = platform::DeadlineAfterMs(kEndVpiThreadsWaitMs);
  while ((instance->responsesRunning.load() || instance->running.Peek() > 0) &&
         platform::RemainingMs(deadline) > 0)
    platform::SleepMs(kPollMs);
  // The incoming-calls watch may start a call's responses thread until it ends.
  instance->checkIncomingCallsThread.Join();
  instance->responsesThread.Join();
  instance->enableMultiSpontanThread.Join();
  instance->readVarListThread.Join();
  instance->JoinThreads();
  // Requests still running on other host threads use the link and the trace.
  Blocks().Close(instance);
  Instances().Forget(nn, instance);

  // The trace goes last, once no thread can write to it.
  instance->com.trace = nullptr;
  frame::DestroyTraceLog(instance->traceLog);
  instance->threadsSwitch.reset();
  instance->semaphoreTelegramRespRcvd.reset();
  if (instance->clientMade.exchange(false)) QibRmClient(instance->clientId);
  instance->running.Close();
  Catalogue().Report(msg::kEndVpiExitingDriverRc, frame::kClassInfo, nn, 0);
  // The port stays open for the host's CloseCom; a port still held here
  // goes with the instance.
  Blocks().Destroy(instance);
  return frame::kEntryOk;
}

}  // namespace ey36
