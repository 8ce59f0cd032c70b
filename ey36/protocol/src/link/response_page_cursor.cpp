#include "ey36/link/response_page_cursor.h"

#include "ey36/link/command_page_ring.h"
#include "ey36/link/next_page.h"
#include "ey36/message_ids.h"

namespace ey36 {

int RingDistance(uint16_t from, uint16_t to) {
  return ((int(to) - int(from)) % kResponsePageCount + kResponsePageCount) % kResponsePageCount;
}

uint16_t PageAfter(uint16_t page) {
  return page >= kLastResponsePage ? kFirstResponsePage : uint16_t(page + 1);
}

bool ResponsePageCursor::InRing(uint16_t page) {
  return page >= kFirstResponsePage && page <= kLastResponsePage;
}

void ResponsePageCursor::Restart(uint16_t nextPagePtr) {
  next_ = InRing(nextPagePtr) ? nextPagePtr : kFirstResponsePage;
  first_ = PageBefore(next_);
}

void ResponsePageCursor::SeeNextPagePtr(uint16_t nextPagePtr) {
  // A power-failed coupler reports 0 until it writes again; nothing is waiting then.
  if (InRing(nextPagePtr)) next_ = nextPagePtr;
}

int ResponsePageCursor::Backlog() const { return RingDistance(first_, next_); }

uint16_t ResponsePageCursor::PageToRead() const {
  return Backlog() > 0 ? first_ : PageBefore(next_);
}

bool ResponsePageCursor::TakeAnswer(uint16_t page, bool empty, uint16_t lastPageFound,
                                    frame::Reporter& reporter, int driverNumber) {
  if (page != first_) return false;
  // The pointer came round to the first unprocessed page: the whole ring waits.
  const bool full = next_ == first_;
  if (empty) {
    // Never written (the page before the pointer at start): nothing to process there.
    if (!full) first_ = PageAfter(first_);
    return false;
  }
  if (full || lastPageFound == next_)
    reporter.Report(msg::kResponseThreadErrorLastPageFoundEqualsNextPagePtr, frame::kClassInfo,
                    driverNumber, int(next_));
  first_ = PageAfter(first_);
  return true;
}

}  // namespace ey36
