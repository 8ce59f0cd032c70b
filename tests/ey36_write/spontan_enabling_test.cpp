// The batches a station's MFAs are enabled in and the data word that switches an MFA off.
#include "ey36/commands/spontan_enabling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ey36;

TEST(SpontanEnabling, BatchesOf28) {
  struct Case {
    std::size_t mfas;
    std::vector<std::size_t> commands;
  };
  const Case cases[] = {{60, {28, 28, 4}}, {28, {28}}, {29, {28, 1}}, {56, {28, 28}}, {0, {}}};
  for (const Case& c : cases) {
    std::vector<std::size_t> counts;
    std::size_t next = 0;
    for (const EnableBatch& b : EnableBatches(c.mfas)) {
      EXPECT_EQ(b.first, next) << c.mfas;
      next += b.count;
      counts.push_back(b.count);
    }
    EXPECT_EQ(counts, c.commands) << c.mfas;
  }
}

TEST(SpontanEnabling, DisableWordBySelector) {
  struct Case {
    uint8_t selector;
    uint8_t mask;
    uint16_t pc;
    uint8_t dw;
    std::array<uint8_t, 4> value;
  };
  const Case cases[] = {
      {0x7F, 0, 0x7F02, 0x22, {0x03, 0x00, 0x06, 0x00}},
      {0x67, 0, 0x7F00, 0x22, {0x00, 0x00, 0x04, 0x00}},
      {0x73, 0, 0x7F03, 0x22, {0x0C, 0x00, 0x07, 0x00}},
      {0x75, 0, 0x7F05, 0x22, {0x0C, 0x00, 0x05, 0x00}},
      {0x7D, 0, 0x7F01, 0x22, {0x10, 0x00, 0x05, 0x00}},
      // A PC number below the Routels' range still names one of the four slots.
      {0x67, 0, 0x7EFF, 0x22, {0x00, 0x00, 0x07, 0x00}},
      {0x00, 0x81, 0x7F02, 0x16, {0x00, 0x81, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const DisableWrite w = DisableSpontanWrite(c.selector, c.mask, c.pc);
    EXPECT_EQ(w.dw, c.dw) << int(c.selector);
    EXPECT_EQ(w.value, c.value) << int(c.selector);
  }
}

}  // namespace
