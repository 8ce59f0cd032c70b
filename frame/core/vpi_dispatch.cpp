/*
 * Routes a host request to its handler by function code, turning a request that cannot be served
 * into kEntryNotDone. DispatchHoldingInstance wraps Dispatch with a hold on the instance block.
 */
#include "frame/vpi_dispatch.h"

#include "frame/instance_block.h"

namespace frame {

int32_t Dispatch(const DispatchTable& table, VpiRequest* request) noexcept {
  if (request == nullptr) return kEntryNotDone;
  uint32_t code = request->functionCode;
  if (code == 0 || code >= table.size() || table[code] == nullptr) return kEntryNotDone;
  try {
    return table[code](request);
  } catch (...) {
    // Both functions are noexcept, so an exception leaving a handler would otherwise end the
    // process.
    return kEntryNotDone;
  }
}

int32_t DispatchHoldingInstance(const DispatchTable& table, InstanceBlocks& blocks,
                                VpiRequest* request) noexcept {
  if (request == nullptr) return Dispatch(table, request);
  switch (request->functionCode) {
    case VPI_COLD_START:
    case VPI_END_VPI:
    case VPI_GET_VPI_INFO:
      return Dispatch(table, request);
    default: {
      // Lives until the handler has returned, so the hold covers the whole call.
      const InstanceBlocks::Use use(blocks, request->instance);
      if (use.Refused()) return kEntryNotDone;
      return Dispatch(table, request);
    }
  }
}

}  // namespace frame
