// State shared by every driver number of the loaded EY2400 library.
#pragma once

#include "ey24/driver_instance.h"
#include "frame/instance_block.h"
#include "frame/message_catalogue.h"

namespace ey24 {

frame::MessageCatalogue& Catalogue();
frame::InstanceBlocks& Blocks();

// True when the host has ordered the instance's client to end.
bool EndOrdered(DriverInstance& instance);

}  // namespace ey24
