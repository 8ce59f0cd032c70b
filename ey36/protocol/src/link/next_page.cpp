/*
 * Chooses the response page to read next, and tells when all are read, from the last page found
 * and the next-page pointer. Pages form a ring in which the first follows the last.
 */
#include "ey36/link/next_page.h"

#include "ey36/link/command_page_ring.h"
#include "ey36/message_ids.h"
#include "ey36/response/page_answer.h"

namespace ey36 {

uint16_t PageBefore(uint16_t page) {
  return page <= kFirstResponsePage ? kLastResponsePage : uint16_t(page - 1);
}

uint16_t NextPageToRead(uint16_t result, uint16_t lastPageFound, uint16_t nextPagePtr,
                        frame::Reporter& reporter, int driverNumber) {
  const int l = lastPageFound;
  const int n = nextPagePtr;
  if (result == ResponsePageEmpty) return PageBefore(nextPagePtr);
  if (l + 1 < n) return uint16_t(l + 1);
  // The following page is the one the pointer names, so nothing is waiting and the same page is
  // read again.
  if (l + 1 == n) return lastPageFound;
  if (l == n) {
    reporter.Report(msg::kResponseThreadErrorLastPageFoundEqualsNextPagePtr, frame::kClassInfo,
                    driverNumber, n);
    return PageBefore(nextPagePtr);
  }
  // At the ring's end the first page follows, unless the pointer stands there; then the last page
  // is read again.
  if (l + 1 > kLastResponsePage)
    return n == kFirstResponsePage ? kLastResponsePage : kFirstResponsePage;
  return uint16_t(l + 1);
}

bool AllPagesRead(uint16_t lastPageFound, uint16_t nextPagePtr) {
  return lastPageFound + 1 == nextPagePtr ||
         (nextPagePtr == kFirstResponsePage && lastPageFound == kLastResponsePage);
}

}  // namespace ey36
