// The request handlers of the EY3600 driver and the dispatch over them.
#pragma once

#include <cstdint>

#include "ey36/driver_instance.h"
#include "frame/entry_result.h"
#include "vpi.h"

namespace ey36 {

// What VpiMain does.
int32_t HandleRequest(VpiRequest* request) noexcept;

frame::EntryResult ColdStart(VpiRequest* request);
frame::EntryResult EndVpi(VpiRequest* request);

}  // namespace ey36
