#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "frame/emm_file.h"
#include "frame/reporter.h"
#include "platform/clock.h"

namespace ey24 {

namespace {

constexpr int kWatchSteps = 10;
constexpr int64_t kWatchStepMs = 1000;

}  // namespace

void ErrorManagementThread(DriverInstance& instance) {
  ++instance.runningThreads;
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(180, frame::kClassInfo, nn);
  while (!instance.stop.load() && !EndOrdered(instance)) {
    for (int step = 0; step < kWatchSteps && !instance.stop.load(); ++step)
      platform::SleepMs(kWatchStepMs);
    if (instance.stop.load()) break;
    if (frame::CheckEmmFile(instance.emmFileName, Catalogue()) == frame::EmmCheck::kTimeFailed)
      break;
  }
  Catalogue().Report(171, frame::kClassInfo, nn);
  --instance.runningThreads;
}

}  // namespace ey24
