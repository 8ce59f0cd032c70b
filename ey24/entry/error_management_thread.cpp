/*
 * Thread body that watches the instance's emm file, with the stop flag and the host's end order as
 * its signals to finish.
 */
#include "ey24/driver_entry.h"
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "frame/emm_watch.h"
#include "frame/reporter.h"

namespace ey24 {

void ErrorManagementThread(DriverInstance& instance) {
  ++instance.runningThreads;
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(msg::kErrorManagementThreadThreadStarted, frame::kClassInfo, nn);
  frame::WatchEmmFile(
      instance.emmFileName, Catalogue(), [&instance] { return instance.stop.load(); },
      [&instance] { return EndOrdered(instance); });
  Catalogue().Report(msg::kErrorManagementThreadThreadExiting, frame::kClassInfo, nn);
  // Must stay the last use of the instance in this thread.
  --instance.runningThreads;
}

}  // namespace ey24
