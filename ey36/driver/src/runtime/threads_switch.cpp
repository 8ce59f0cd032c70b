#include "threads_switch.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "ey36/link/command_page_ring.h"
#include "ey36/link/response_page_cursor.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "stop_pause.h"

namespace ey36 {

namespace {

bool CountedWait(DriverInstance& instance, platform::Event* event, int64_t timeoutMs) {
  if (event == nullptr) return false;
  ++instance.switchWaiters;
  const bool taken = event->Wait(timeoutMs);
  {
    std::lock_guard lock(instance.turnMutex);
    --instance.switchWaiters;
  }
  instance.switchWaitersLeft.notify_all();
  return taken;
}

// A waiter wakes within a scheduling slice, in real time whatever the driver clock does; past
// this the loop goes on and the waiter keeps its turn at the next page.
constexpr auto kHandOverBound = std::chrono::milliseconds(20);

// A request waits until the response loop has had its due turn, within its own deadline. The
// loop may end meanwhile; the wait looks again every slice.
constexpr int64_t kTurnSliceMs = 50;

bool WaitForResponsesTurn(DriverInstance& instance, int64_t deadline) {
  std::unique_lock lock(instance.turnMutex);
  while (instance.responsesTurn.load() && instance.responsesRunning.load() &&
         !Stopping(instance)) {
    if (platform::RemainingMs(deadline) == 0) return false;
    const int64_t slice = std::min(deadline, platform::DeadlineAfterMs(kTurnSliceMs));
    instance.turnChanged.wait_until(lock, platform::NextWakeUp(slice));
  }
  return true;
}

void SetResponsesTurn(DriverInstance& instance, bool due) {
  if (instance.responsesTurn.load() == due) return;
  {
    std::lock_guard lock(instance.turnMutex);
    instance.responsesTurn = due;
  }
  instance.turnChanged.notify_all();
}

// The response loop's own exchanges outside its page turns never wait for its turn.
thread_local bool tlsResponsesThread = false;

bool TakeSwitch(DriverInstance& instance, platform::Event* event, int64_t timeoutMs,
                SwitchUser user) {
  if (user == SwitchUser::kResponses || tlsResponsesThread) {
    if (!CountedWait(instance, event, timeoutMs)) return false;
    SetResponsesTurn(instance, false);
    return true;
  }
  const int64_t deadline = platform::DeadlineAfterMs(timeoutMs);
  for (;;) {
    if (!WaitForResponsesTurn(instance, deadline)) return false;
    if (!CountedWait(instance, event, timeoutMs < 0 ? timeoutMs : platform::RemainingMs(deadline)))
      return false;
    if (!instance.responsesTurn.load() || !instance.responsesRunning.load()) return true;
    // Waiting since before the loop's turn came due: hand the switch on and wait for the turn.
    event->Set();
  }
}

}  // namespace

void MarkResponsesThread() { tlsResponsesThread = true; }

int ResponsePagesWaiting(const DriverInstance& instance) {
  const uint16_t next = instance.link.state.latestNextPagePtr;
  const uint16_t first = instance.firstUnprocessedPage.load();
  const auto inRing = [](uint16_t page) {
    return page >= kFirstResponsePage && page <= kLastResponsePage;
  };
  if (!inRing(next) || !inRing(first)) return instance.responseBacklog.load();
  return std::max(instance.responseBacklog.load(), RingDistance(first, next));
}

SwitchHold::SwitchHold(DriverInstance& instance, int64_t timeoutMs, SwitchUser user)
    : instance_(instance),
      event_(instance.threadsSwitch.get()),
      user_(user),
      held_(TakeSwitch(instance, event_, timeoutMs, user)) {}

SwitchHold::~SwitchHold() {
  if (!held_) return;
  if (instance_.responsesRunning.load()) {
    const int waiting = ResponsePagesWaiting(instance_);
    SetResponsesTurn(instance_, user_ == SwitchUser::kRequest ? waiting > 0
                                                              : waiting > kMaxResponseBacklog);
  }
  event_->Set();
}

void LetWaitersTakeSwitch(DriverInstance& instance) {
  // The loop's due turn is not given away.
  if (instance.responsesTurn.load()) return;
  std::unique_lock lock(instance.turnMutex);
  instance.switchWaitersLeft.wait_until(lock, std::chrono::steady_clock::now() + kHandOverBound,
                                        [&] { return instance.switchWaiters.load() == 0; });
}

}  // namespace ey36
