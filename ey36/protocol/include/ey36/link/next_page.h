// Which response page the loop reads next, from the evaluation result, LastPageFound (L) and the
// coupler's NextPagePtr (N). Response pages 64..2047 form a ring.
#pragma once

#include <cstdint>

#include "frame/reporter.h"

namespace ey36 {

// Message 120 when L equals N after a wrap.
uint16_t NextPageToRead(uint16_t result, uint16_t lastPageFound, uint16_t nextPagePtr,
                        frame::Reporter& reporter, int driverNumber);

// Every page the coupler wrote has been read.
bool AllPagesRead(uint16_t lastPageFound, uint16_t nextPagePtr);

// The page before a page pointer: 2047 before 64.
uint16_t PageBefore(uint16_t page);

}  // namespace ey36
