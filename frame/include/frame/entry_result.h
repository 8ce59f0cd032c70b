// What an entry request answers the host. The numbers are the host's (VPI_OK, VPI_FAILED and
// VPI_NOT_DONE of vpi.h) and must stay.
#pragma once

#include <cstdint>

#include "vpi.h"

namespace frame {

enum EntryResult : std::int32_t {
  kEntryOk = VPI_OK,
  kEntryFailed = VPI_FAILED,      // refused: the request is understood but not done
  kEntryNotDone = VPI_NOT_DONE,  // no instance, no data, or it could not be carried out
};

// A number a lower layer gave, passed on to the host as it is.
constexpr EntryResult AsEntryResult(int result) { return static_cast<EntryResult>(result); }

}  // namespace frame
