// State shared by every driver number of the loaded EY3600 library.
#pragma once

#include "ey36/driver_instance.h"
#include "frame/instance_block.h"
#include "frame/message_catalogue.h"

namespace ey36 {

frame::MessageCatalogue& Catalogue();
frame::InstanceBlocks& Blocks();

// The driver number an instance reports and publishes its alarms under.
uint16_t AlarmDriverNumber(const DriverInstance& instance);

}  // namespace ey36
