/*
 * Waits for a stop or an order to end, has all counted threads finish, and then releases the host
 * client and marks the shutdown complete.
 */
#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "frame/reporter.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int64_t kLookMs = 1000;
constexpr int64_t kPollMs = 100;

}  // namespace

void ThreadShutDown(DriverInstance& instance) {
  const int nn = instance.driverNumber;
  Catalogue().Report(msg::kThreadShutDownStarted, frame::kClassInfo, nn);
  while (!instance.stop.load() && !EndOrdered(instance)) PauseUnlessStopping(instance, kLookMs);
  Catalogue().Report(msg::kThreadShutDownShutdownMsgShuttingDownAllThreads, frame::kClassInfo, nn);
  instance.RequestStop();
  while (instance.running.Peek() > 0) platform::SleepMs(kPollMs);
  // This must follow the wait, since running threads still use the client id; the exchange makes
  // sure the client is removed only once.
  if (instance.clientMade.exchange(false)) QibRmClient(instance.clientId);
  Catalogue().Report(msg::kThreadShutDownExiting, frame::kClassInfo, nn);
  instance.shutdownComplete = true;
}

}  // namespace ey24
