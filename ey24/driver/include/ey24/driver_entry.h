// The request handlers of the EY2400 driver and the dispatch over them.
#pragma once

#include <cstdint>

#include "ey24/driver_instance.h"
#include "frame/entry_result.h"
#include "vpi.h"

namespace ey24 {

// What VpiMain does.
int32_t HandleRequest(VpiRequest* request) noexcept;

frame::EntryResult ColdStart(VpiRequest* request);
frame::EntryResult EndVpi(VpiRequest* request);
frame::EntryResult BlockWrite(VpiRequest* request);

void ThreadShutDown(DriverInstance& instance);

}  // namespace ey24
