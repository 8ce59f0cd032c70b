/*
 * Runs the EMM file watch with a stop test on the instance's shutdown state, counted in running
 * from Enter to Leave because EndVpi waits on that count.
 */
#include "ey36/driver_entry.h"
#include "ey36/driver_library.h"
#include "frame/emm_watch.h"

namespace ey36 {

void ErrorManagementThread(DriverInstance& instance) {
  instance.running.Enter("ErrorManagementThread");
  frame::WatchEmmFile(instance.emmFileName, Catalogue(),
                      [&instance] { return instance.shutdown.load() == kShutdown; });
  instance.running.Leave();
}

}  // namespace ey36
