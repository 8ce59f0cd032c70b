/*
 * Gives access to the message catalogue and instance blocks of the one library object chosen by
 * the driver profile, and picks the number an instance's alarms go under: the master's during an
 * incoming call, otherwise its own.
 */
#include "ey36/driver_library.h"

#include "frame/driver_library.h"

namespace ey36 {

frame::MessageCatalogue& Catalogue() { return frame::LibraryOf<kDriverProfile>().catalogue; }

frame::InstanceBlocks& Blocks() { return frame::LibraryOf<kDriverProfile>().blocks; }

uint16_t AlarmDriverNumber(const DriverInstance& instance) {
  return instance.incomingCall ? instance.masterDriverNumber : instance.driverNumber;
}

}  // namespace ey36
