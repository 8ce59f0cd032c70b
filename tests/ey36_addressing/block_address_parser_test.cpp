/*
 * Checks which tags may start a block read and how long the block may be. Each case passes a
 * record with a block length to the block parser and compares the result and the message ids; a
 * second test checks the wording.
 */
#include <gtest/gtest.h>

#include "parser_fixture.h"

namespace ey36_test {
namespace {

using namespace ey36;

TEST_F(ParserFixture, BlockChecks) {
  // The longest block is 255 minus the start MFA: from 250 a length of 5 passes and 6 gives 284,
  // and from 0 the limit is 255. Polled-only, history, data word and status gates are refused with
  // 285, and a bit gate with 248.
  const struct {
    const char* text;
    uint32_t gateType;
    uint32_t blockLength;
    int result;
    std::vector<int> messages;  // after the station messages
  } cases[] = {
      {"001:5_250_AI", 3, 5, 0, {}},     {"001:5_250_AI", 3, 6, 1, {284}},
      {"001:5_0_CFB", 3, 256, 1, {284}}, {"001:5_0_CFB", 3, 255, 0, {}},
      {"001:5_12_AI", 0, 1, 0, {}},  // no gate-type tests for a block
      {"001:5_12_BI", 6, 1, 0, {}},      {"001:5_12_DO", 3, 1, 0, {}},
      {"001:5_12_NDA", 3, 1, 0, {}},     {"001:5_12_AI:N", 3, 1, 1, {285}},
      {"001:5_12_BI:N", 5, 1, 1, {285}}, {"001:5_12_AI_HI", 0, 1, 1, {285}},
      {"001:5_12_7", 3, 1, 1, {285}},    {"001:$ST5", 6, 1, 1, {285}},
      {"$ALARM", 5, 1, 1, {285}},        {"#4", 6, 1, 1, {285}},
      {"001:5_12_BI_3", 6, 1, 1, {248}}, {"001:5_12_AX", 3, 1, 1, {246}},
  };
  ASSERT_NE(model.Island(1), nullptr);
  Parse("001:5_1_AI", 3);  // station 5 exists: no station messages below
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " length " + std::to_string(c.blockLength));
    reporter.Clear();
    GateParseRecord r = MakeRecord(c.text, c.gateType, 1, c.blockLength);
    r.memoryType = 115;  // whatever the host passed must not make a block kind
    EXPECT_EQ(ParseBlock(r), c.result);
    EXPECT_EQ(reporter.Ids(), c.messages);
  }
}

TEST_F(ParserFixture, BlockMessagesNameTheSize) {
  GateParseRecord r = MakeRecord("001:5_250_AI", 3, 1, 6);
  ASSERT_EQ(ParseBlock(r), 1);
  // Station 5 is new in this test, so its creation messages come first and the refusal is the last
  // text.
  EXPECT_EQ(Texts().back(),
            "VPIS3603: BlockAddressParser() failed. Max. block size for tag '001:5_250_AI' is 5");
  reporter.Clear();
  GateParseRecord n = MakeRecord("001:5_12_AI:N", 3, 1, 1);
  ASSERT_EQ(ParseBlock(n), 1);
  EXPECT_EQ(Texts().back(),
            "VPIS3603: BlockRead() failed. No block support for this tag type (001:5_12_AI:N)");
}

}  // namespace
}  // namespace ey36_test
