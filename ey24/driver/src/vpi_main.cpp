// The one symbol the library exports.
#include "ey24/driver_entry.h"
#include "vpi.h"

extern "C" __attribute__((visibility("default"))) int32_t VpiMain(VpiRequest* request) {
  return ey24::HandleRequest(request);
}
