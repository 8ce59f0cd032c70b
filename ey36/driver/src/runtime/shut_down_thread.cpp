/*
 * Waits for the host's end message or a stop, then takes the instance down: it is forgotten first,
 * the other threads get a bounded time to finish, and the QIB client is removed last.
 */
#include "ey36/message_ids.h"
#include "ey36/runtime/instance_table.h"
#include "ey36/runtime/runtime.h"
#include "instance_report.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "qibcore.h"
#include "stop_pause.h"

namespace ey36 {

namespace {
constexpr uint32_t kAskEveryMs = 500;
constexpr int kOthersWaitSteps = 21;
constexpr int64_t kOthersWaitStepMs = 500;
}  // namespace

void ShutDownThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("ShutDownThread");
  instance.running.Enter();
  // EndVpi without the host's end order stops the asking too.
  bool ordered = false;
  while (!ordered && !Stopping(instance)) {
    QibMessage message{};
    message.accept = QIB_MSG_END;
    ordered = QibWaitMsg(instance.clientId, &message, kAskEveryMs) == QIB_OK &&
              message.kind == QIB_MSG_END;
  }
  if (ordered) {
    Report(instance, msg::kShuttingDownDetected);
    Instances().Forget(instance.driverNumber, &instance);
    instance.RequestStop();
  } else {
    Instances().Forget(instance.driverNumber, &instance);
  }
  // This thread counts as one in running, so 2 or more means others remain; 21 steps of 500 ms
  // bound the wait at 10.5 s.
  for (int i = 0; i < kOthersWaitSteps && instance.running.Peek() >= 2; ++i)
    platform::SleepMs(kOthersWaitStepMs);
  // EndVpi makes the same exchange, so the client is removed once, by whichever comes first.
  if (instance.clientMade.exchange(false)) QibRmClient(instance.clientId);
  instance.running.Leave();
}

}  // namespace ey36
