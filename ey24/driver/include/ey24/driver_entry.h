// The request handlers of the EY2400 driver and the dispatch over them.
#pragma once

#include <cstdint>

#include "ey24/driver_instance.h"
#include "vpi.h"

namespace ey24 {

// What VpiMain does.
int32_t HandleRequest(VpiRequest* request) noexcept;

int32_t ColdStart(VpiRequest* request);
int32_t EndVpi(VpiRequest* request);
int32_t BlockWrite(VpiRequest* request);

void ThreadShutDown(DriverInstance& instance);

}  // namespace ey24
