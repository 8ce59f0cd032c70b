#include "frame/vpi_dispatch.h"

namespace frame {

int32_t Dispatch(const DispatchTable& table, VpiRequest* request) noexcept {
  if (request == nullptr) return VPI_NOT_DONE;
  uint32_t code = request->functionCode;
  if (code == 0 || code >= table.size() || table[code] == nullptr) return VPI_NOT_DONE;
  try {
    return table[code](request);
  } catch (...) {
    return VPI_NOT_DONE;
  }
}

}  // namespace frame
