#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "frame/reporter.h"
#include "frame/serial_port_handlers.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int64_t kPollMs = 100;
// Threads look at the stop flag at least once a second; past this the wait
// stops polling and the joins below still keep every thread inside the
// instance's lifetime.
constexpr int64_t kThreadsEndWithinMs = 60'000;

}  // namespace

frame::EntryResult EndVpi(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  if (instance == nullptr) return frame::kEntryNotDone;
  const int nn = instance->driverNumber;
  Catalogue().Report(msg::kEndVpiEntered, frame::kClassDebug, nn);

  // Without this a host that calls EndVpi before its end order, or an
  // instance whose start failed, would leave threads waiting for an order
  // that never comes.
  instance->RequestStop();
  const int64_t deadline = platform::DeadlineAfterMs(kThreadsEndWithinMs);
  if (instance->shutDownThread.Joinable()) {
    while (!instance->shutdownComplete.load() && platform::RemainingMs(deadline) > 0) {
      Catalogue().Report(msg::kEndVpiExited, frame::kClassDebug, nn, 0);
      platform::SleepMs(kPollMs);
    }
  }
  while (instance->running.Peek() > 0 && platform::RemainingMs(deadline) > 0)
    platform::SleepMs(kPollMs);
  instance->numotel.threads.JoinAll();
  instance->JoinThreads();
  // Requests still running on other host threads use the port and the trace.
  Blocks().Close(instance);

  // A start that failed after registering leaves the client to remove here.
  if (instance->clientMade.exchange(false)) QibRmClient(instance->clientId);

  instance->com.trace = nullptr;
  frame::DestroyTraceLog(instance->traceLog);
  frame::EntryResult result = frame::kEntryOk;
  if (instance->com.usePort && instance->com.port.IsOpen()) result = frame::CloseCom(instance->com);
  Catalogue().Report(msg::kEndVpiExited, frame::kClassDebug, nn, result);
  Blocks().Destroy(instance);
  return result;
}

}  // namespace ey24
