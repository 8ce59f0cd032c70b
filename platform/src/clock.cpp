#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;

int64_t SteadyMs(Steady::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The compressed clock is piecewise linear in real time: a new factor starts a new piece at the
// current point, so readings never jump.
struct ClockState {
  std::mutex mutex;
  double factor = 1.0;
  Steady::time_point realAnchor;
  double compressedAnchorMs = 0;  // NowMs() at realAnchor
  int64_t wallOriginMs = 0;       // real wall time when the clock was first used
  double compressedOriginMs = 0;  // NowMs() at that moment
  // Set once SetTimeCompression has changed the factor: from then on a long wait may outlive
  // the factor it was timed with.
  bool factorChanged = false;

  ClockState() {
    realAnchor = Steady::now();
    // The compressed clock starts level with the steady clock, so at factor 1 the two agree.
    compressedAnchorMs = static_cast<double>(SteadyMs(realAnchor));
    compressedOriginMs = compressedAnchorMs;
    wallOriginMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    if (const char* text = std::getenv(kTimeCompressionVariable)) {
      char* end = nullptr;
      double value = std::strtod(text, &end);
      // Text that is not a number, or a factor that is zero, negative or infinite, leaves the
      // clock at 1.
      if (end != text && std::isfinite(value) && value > 0) factor = value;
    }
  }

  // Caller holds mutex.
  double CompressedAt(Steady::time_point real) const {
    double elapsedMs = std::chrono::duration<double, std::milli>(real - realAnchor).count();
    return compressedAnchorMs + elapsedMs * factor;
  }
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

void SetTimeCompression(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return;
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  Steady::time_point now = Steady::now();
  s.compressedAnchorMs = s.CompressedAt(now);
  s.realAnchor = now;
  if (factor != s.factor) s.factorChanged = true;
  s.factor = factor;
}

double TimeCompression() {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  return s.factor;
}

int64_t NowMs() {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  return static_cast<int64_t>(std::floor(s.CompressedAt(Steady::now())));
}

int64_t NowNs() {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  return static_cast<int64_t>(std::floor(s.CompressedAt(Steady::now()) * 1e6));
}

Steady::time_point RealTimePointNs(int64_t deadlineNs) {
  if (deadlineNs == INT64_MAX) return Steady::time_point::max();
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  // The inverse of CompressedAt: at factor 10, a deadline 500 ms past the anchor lies 50 real ms
  // after it.
  double realMs = (static_cast<double>(deadlineNs) / 1e6 - s.compressedAnchorMs) / s.factor;
  constexpr double kYearMs = 365.0 * 24 * 3600 * 1000;
  // Far deadlines become "never", as the conversion to the clock's integer ticks could overflow.
  if (realMs > 100 * kYearMs) return Steady::time_point::max();
  // The added 100 ns round up, so a wake-up does not come just before the deadline.
  auto span = std::chrono::duration<double, std::milli>(realMs) + std::chrono::nanoseconds(100);
  return s.realAnchor + std::chrono::duration_cast<Steady::duration>(span);
}

int64_t RealNowMs() { return SteadyMs(Steady::now()); }

void SleepMs(int64_t ms) {
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  // Sleep to the deadline rather than for a converted span, so a factor changed meanwhile and
  // early wake-ups are both taken into account.
  int64_t deadline = DeadlineAfterMs(ms);
  while (NowMs() < deadline) std::this_thread::sleep_until(NextWakeUp(deadline));
}

void SleepRealNs(int64_t ns) {
  if (ns <= 0) {
    std::this_thread::yield();
    return;
  }
  // Real nanoseconds, whatever the factor.
  std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

int64_t WallNowMs() {
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  // Wall time starts at the real time of first use and then advances at the compressed rate.
  double elapsed = s.CompressedAt(Steady::now()) - s.compressedOriginMs;
  return s.wallOriginMs + static_cast<int64_t>(std::floor(elapsed));
}

std::time_t WallNow() {
  int64_t ms = WallNowMs();
  // Rounds down before 1970 as well: -1 ms gives second -1, where plain division would give 0.
  return static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
}

int64_t DeadlineAfterMs(int64_t ms) {
  // A negative span means waiting without limit.
  if (ms < 0) return kNoDeadline;
  int64_t now = NowMs();
  // Compared by subtraction, because now + ms could overflow; a sum that would reach kNoDeadline
  // becomes kNoDeadline.
  return ms > kNoDeadline - 1 - now ? kNoDeadline : now + ms;
}

int64_t RemainingMs(int64_t deadline) {
  if (deadline == kNoDeadline) return kNoDeadline;
  int64_t left = deadline - NowMs();
  return left > 0 ? left : 0;
}

Steady::time_point RealTimePoint(int64_t deadline) {
  if (deadline == kNoDeadline) return Steady::time_point::max();
  ClockState& s = State();
  std::lock_guard lock(s.mutex);
  double realMs = (static_cast<double>(deadline) - s.compressedAnchorMs) / s.factor;
  // Round up so a wake-up at the point finds the deadline reached.
  auto span = std::chrono::duration<double, std::milli>(realMs) + std::chrono::microseconds(1);
  constexpr double kYearMs = 365.0 * 24 * 3600 * 1000;
  if (realMs > 100 * kYearMs) return Steady::time_point::max();
  return s.realAnchor + std::chrono::duration_cast<Steady::duration>(span);
}

Steady::time_point NextWakeUp(int64_t deadline) {
  const Steady::time_point due = RealTimePoint(deadline);
  ClockState& s = State();
  {
    std::lock_guard lock(s.mutex);
    // A factor fixed for the whole run (real time, or the environment's) needs no second look.
    if (!s.factorChanged) return due;
  }
  return std::min(due, Steady::now() + std::chrono::milliseconds(kWaitSliceMs));
}

}  // namespace platform
