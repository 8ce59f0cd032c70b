// Where the response loop stands in the coupler's ring of response pages 64..2047: the first page
// written and not processed yet, and the newest NextPagePtr any answer on the link carried. Pages
// are processed once each, in ring order; an empty page or a re-initialisation never skips one,
// and a page already processed is never handed out again.
#pragma once

#include <cstdint>

#include "frame/reporter.h"

namespace ey36 {

inline constexpr int kResponsePageCount = 1984;

// Pages from `from` up to, not including, `to` in the ring.
int RingDistance(uint16_t from, uint16_t to);
// The page after a page in the ring: 64 after 2047.
uint16_t PageAfter(uint16_t page);

class ResponsePageCursor {
 public:
  // Start, and a coupler that lost its page memory: the page before its pointer comes first.
  void Restart(uint16_t nextPagePtr);
  // NextPagePtr of any answer on the link, newest last: acknowledgements of commands included,
  // so that a page written meanwhile is read without polling for it first.
  void SeeNextPagePtr(uint16_t nextPagePtr);

  // The page to read: the first unprocessed one while pages wait, else the last page again.
  uint16_t PageToRead() const;
  // The answer to reading `page`: true when it is to be processed. Message 120 when the page
  // claims to be the one the coupler writes next.
  bool TakeAnswer(uint16_t page, bool empty, uint16_t lastPageFound, frame::Reporter& reporter,
                  int driverNumber);

  // Written pages not processed yet.
  int Backlog() const;
  uint16_t FirstUnprocessed() const { return first_; }
  uint16_t NextPagePtr() const { return next_; }

 private:
  static bool InRing(uint16_t page);
  uint16_t first_ = 64;
  uint16_t next_ = 64;
};

}  // namespace ey36
