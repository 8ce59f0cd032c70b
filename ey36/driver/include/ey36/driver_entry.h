// The request handlers of the EY3600 driver and the dispatch over them.
#pragma once

#include <cstdint>

#include "ey36/driver_instance.h"
#include "vpi.h"

namespace ey36 {

// What VpiMain does.
int32_t HandleRequest(VpiRequest* request) noexcept;

int32_t ColdStart(VpiRequest* request);
int32_t EndVpi(VpiRequest* request);

}  // namespace ey36
