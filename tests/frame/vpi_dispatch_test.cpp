/*
 * Checks that a request reaches the handler in the slot of its function code, and that everything
 * else answers 2.
 */
#include "frame/vpi_dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

frame::EntryResult Answer7(VpiRequest*) { return frame::AsEntryResult(7); }
frame::EntryResult Throws(VpiRequest*) { throw std::runtime_error("handler failure"); }

TEST(DispatchTest, EmptySlotsUnknownCodesAndThrowingHandlersAnswer2) {
  frame::DispatchTable table{};
  table[1] = &Answer7;
  table[2] = &Throws;
  table[18] = &Answer7;
  VpiRequest request{};
  struct Case {
    uint32_t code;
    int32_t result;
  };
  // Code 3 meets an empty slot, 0xFFFFFFFF lies far beyond the table, and code 2 shows the
  // exception does not escape.
  for (Case c : {Case{0, 2}, Case{1, 7}, Case{2, 2}, Case{3, 2}, Case{18, 7}, Case{19, 2},
                 Case{0xFFFFFFFFu, 2}}) {
    request.functionCode = c.code;
    EXPECT_EQ(frame::Dispatch(table, &request), c.result) << "code " << c.code;
  }
  EXPECT_EQ(frame::Dispatch(table, nullptr), 2);
}

}  // namespace
