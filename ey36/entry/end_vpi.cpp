#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "frame/reporter.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey36 {

namespace {

constexpr int64_t kPollMs = 100;
// Threads look at the shutdown flag at least once a second; past this the
// wait stops polling and the joins below still keep every thread inside
// the instance's lifetime.
constexpr int64_t kThreadsEndWithinMs = 60'000;

}  // namespace

int32_t EndVpi(VpiRequest* request) {
  DriverInstance* instance = Blocks().Find<DriverInstance>(request->instance);
  if (instance == nullptr) return VPI_NOT_DONE;
  const int nn = instance->driverNumber;
  instance->shutdown = kShutdown;
  Catalogue().Report(453, frame::kClassInfo, nn);

  const int64_t deadline = platform::DeadlineAfterMs(kThreadsEndWithinMs);
  while (instance->runningThreads.load() > 0 && platform::RemainingMs(deadline) > 0)
    platform::SleepMs(kPollMs);
  instance->errorManagementThread.Join();

  // The trace goes last, once no thread can write to it.
  instance->com.trace = nullptr;
  frame::DestroyTraceLog(instance->traceLog);
  instance->threadsSwitch.reset();
  if (instance->clientMade.exchange(false)) QibRmClient(instance->clientId);
  Catalogue().Report(454, frame::kClassInfo, nn, 0);
  // The port stays open for the host's CloseCom; a port still held here
  // goes with the instance.
  Blocks().Destroy(instance);
  return VPI_OK;
}

}  // namespace ey36
