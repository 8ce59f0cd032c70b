// Prints the clock's compression factor as this process sees it at start. With "wake-up" it
// prints instead how many real milliseconds ahead a wait for a minute of driver time looks
// again, first on the factor the process started with, then after the factor was changed.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

namespace {

long long RealMsToNextLook() {
  const auto ahead = platform::NextWakeUp(platform::DeadlineAfterMs(60'000)) -
                     std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(ahead).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "wake-up") == 0) {
    const long long fixed = RealMsToNextLook();
    platform::SetTimeCompression(platform::TimeCompression() * 2);
    std::printf("%lld %lld\n", fixed, RealMsToNextLook());
    return 0;
  }
  std::printf("%g\n", platform::TimeCompression());
  return 0;
}
