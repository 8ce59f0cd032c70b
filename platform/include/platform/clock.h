// Process-wide driver clock. Every sleep, wait, time-out and "now" of the drivers reads it, so that
// tests can run the long waits of the protocol compressed. Serial read time-outs must use
// RealNowMs(): the peer on the line runs in real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace platform {

// Name of the environment variable read once at first use, so that a child process (the host
// program of an end-to-end test) runs on the same compressed clock as its parent.
inline constexpr const char* kTimeCompressionVariable = "PLATFORM_TIME_COMPRESSION";

// 1 is real time, 50 runs the clock 50 times faster. Values that are not finite or not above 0 are
// ignored. Changing the factor keeps NowMs() and WallNowMs() continuous.
void SetTimeCompression(double factor);
double TimeCompression();

// Monotonic milliseconds on the compressed clock. The origin is arbitrary.
int64_t NowMs();

// NowMs() in nanoseconds, for the character times of a simulated line (about 0.5 ms a byte at
// 19 200 baud); same origin as NowMs().
int64_t NowNs();
// The real steady_clock point at which the compressed clock reaches deadlineNs, at the current
// factor; INT64_MAX maps to time_point::max().
std::chrono::steady_clock::time_point RealTimePointNs(int64_t deadlineNs);

// Monotonic milliseconds in real time, for serial time-outs and the like.
int64_t RealNowMs();

// Sleeps ms milliseconds of compressed time; 0 or less only yields.
void SleepMs(int64_t ms);
// Sleeps ns nanoseconds of real time, uncompressed: for waits bound to the scheduler rather than
// to the protocol, such as giving a woken thread its turn at a lock.
void SleepRealNs(int64_t ns);

// Wall clock: real wall time at the first clock use plus the compressed time elapsed since, so that
// time stamps and minute-based rotations advance with the compressed waits.
int64_t WallNowMs();    // milliseconds since the epoch
std::time_t WallNow();  // seconds since the epoch

// Deadline on the compressed clock, NowMs() + ms; a negative ms means no deadline (kNoDeadline).
inline constexpr int64_t kNoDeadline = INT64_MAX;
int64_t DeadlineAfterMs(int64_t ms);
// Milliseconds left until a deadline on the compressed clock, 0 once passed.
int64_t RemainingMs(int64_t deadline);
// The real steady_clock point at which the compressed clock reaches the deadline, at the current
// factor, for condition_variable::wait_until. kNoDeadline maps to time_point::max().
std::chrono::steady_clock::time_point RealTimePoint(int64_t deadline);
// The real point at which a timed wait for a deadline should look again: RealTimePoint(deadline),
// but, once SetTimeCompression has changed the factor, at most kWaitSliceMs of real time ahead,
// so that a factor changed during a long wait takes effect. A process whose factor never changes
// (production, or a child started with the environment variable) waits in one piece. Waits loop
// until NowMs() reaches the deadline.
inline constexpr int64_t kWaitSliceMs = 200;
std::chrono::steady_clock::time_point NextWakeUp(int64_t deadline);

}  // namespace platform
