// What a parse leaves in the TAG_INFO table, the host look-up for gates without id, and the
// ThreadsSwitch token around the general parse.
#include <gtest/gtest.h>

#include "ey36/station_tag_store.h"
#include "parser_fixture.h"
#include "platform/clock.h"
#include "platform/sync.h"

namespace ey36_test {
namespace {

using namespace ey36;

// Folds result code and id into one value, so a failed look-up compares as 0xFFFF whatever the
// call left in id.
uint32_t TableId(const Ey36Model& m, const char* text) {
  uint32_t id = 0;
  return FindGateIdByAddress(m, text, &id) == 0 ? id : 0xFFFF;
}

// The result of Parse() is ignored because the unregistered rows mix two kinds: special forms that
// are accepted, such as $ALARM, and general forms that are refused, such as 001:5_12_AX. Both must
// leave the table without an entry for the text.
TEST_F(ParserFixture, GeneralFormsAreRegisteredSpecialFormsAreNot) {
  const struct {
    const char* text;
    uint32_t gateType;
    bool registered;
  } cases[] = {
      {"001:5_12_AI", 3, true},
      {"001:5_12_7", 3, true},
      {"001:$ST5", 6, true},
      {"001:NOVANET", 6, true},
      {"001:5_12_AI_HI", 0, true},
      {"START_DATE", 7, true},
      {"$ALARM", 5, false},
      {"#7", 6, false},
      {"!T", 7, false},
      {"!HO_5", 0, false},
      {"HO_5_72_Y", 0, false},
      {"!TM", 0, false},
      {"001:5_12_AX", 3, false},
      {"001:5_13_AI", 0, false},
  };
  // The rows share one model, so each gets its own id, from 101 up to 114. A match therefore
  // proves that this row's parse made the entry, not an earlier one.
  uint32_t gateId = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Parse(c.text, c.gateType, ++gateId);
    EXPECT_EQ(TableId(model, c.text), c.registered ? gateId : 0xFFFFu);
  }
}

// The second parse matches the entry by its text and replaces the id 20 by 21. The third matches
// it by id 21 and replaces the text, so the old address is no longer found and the count stays at
// one.
TEST_F(ParserFixture, ReparsingUpdatesTheEntry) {
  ASSERT_EQ(Parse("001:5_12_AI", 3, 20), 0);
  ASSERT_EQ(Parse("001:5_12_AI", 3, 21), 0);  // the host renumbered the gate
  EXPECT_EQ(TableId(model, "001:5_12_AI"), 21u);
  ASSERT_EQ(Parse("001:5_13_AI", 3, 21), 0);  // the gate got a new address
  EXPECT_EQ(TableId(model, "001:5_13_AI"), 21u);
  EXPECT_EQ(TableId(model, "001:5_12_AI"), 0xFFFFu);
  EXPECT_EQ(model.tagTable.Count(), 1u);
}

TEST_F(ParserFixture, EleventhGateGrowsTheTable) {
  ASSERT_TRUE(model.tagTable.AllocateMemoryForTagDbase());
  // MFA 0 to 9 with gate ids 1 to 10 fill the first ten entries exactly. The next gate is the
  // first that needs more room.
  for (int mfa = 0; mfa < 10; ++mfa) {
    const std::string text = "001:5_" + std::to_string(mfa) + "_AI";
    ASSERT_EQ(Parse(text.c_str(), 3, uint32_t(mfa + 1)), 0);
  }
  EXPECT_EQ(model.tagTable.Capacity(), 10u);
  ASSERT_EQ(Parse("001:5_10_AI", 3, 11), 0);
  EXPECT_EQ(model.tagTable.Capacity(), 20u);
  EXPECT_EQ(model.tagTable.Count(), 11u);
}

TEST_F(ParserFixture, FullTableRefusesTheGateWithMessage327) {
  // The ids start at 1000 and the texts at X0, so gate 5 with its address matches no entry by id
  // or text and would need a new one.
  for (uint32_t i = 0; i < kTagTableMaxEntries; ++i)
    model.tagTable.Register(i + 1000, std::string("X").append(std::to_string(i)));
  GateParseRecord r = MakeRecord("001:5_12_AI", 3, 5);
  EXPECT_EQ(Parse(r), 1);
  // 327 comes last: registration follows the work on the station, which is why a refused gate
  // still leaves its station record behind.
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{195, 5, 327}));
  // The station record and the MFA entry stay as the parse left them.
  ASSERT_NE(model.Station(1, 5), nullptr);
  EXPECT_EQ(model.Station(1, 5)->mfas[12].typeA, 115);
}

// With gate id 0 the parser asks the host for the text. An unknown text and a text with a nonzero
// id both return 0 and leave record and table untouched; a host id of 0 lets the parse go on.
TEST_F(ParserFixture, WithoutGateIdOnlyAHostGateIdZeroIsParsed) {
  GateParseRecord unknown = MakeRecord("001:5_12_AI", 3, 0);
  EXPECT_EQ(Parse(unknown), 0);
  EXPECT_EQ(unknown.memoryType, kKept);
  EXPECT_EQ(model.tagTable.Count(), 0u);
  EXPECT_EQ(model.Station(1, 5), nullptr);

  host.Define("001:5_12_AI", 17);
  GateParseRecord known = MakeRecord("001:5_12_AI", 3, 0);
  EXPECT_EQ(Parse(known), 0);
  EXPECT_EQ(known.memoryType, kKept);
  EXPECT_EQ(model.tagTable.Count(), 0u);

  // Gate type 0 does not suit _AI, so message 247 is the visible sign that the parse really ran.
  host.Define("001:5_13_AI", 0);
  GateParseRecord zero = MakeRecord("001:5_13_AI", 0, 0);
  EXPECT_EQ(Parse(zero), 1);  // parsed for real: refused for its gate type
  EXPECT_EQ(reporter.Ids(), std::vector<int>{247});
  EXPECT_EQ(host.Asked(), (std::vector<std::string>{"001:5_12_AI", "001:5_12_AI", "001:5_13_AI"}));
}

// Installs a signalled token for the parses of these tests. The time compression does not belong
// to this object, so the destructor has to set it back to 1 or later tests in the process would
// keep the shortened waits.
class ThreadsSwitchParse : public ParserFixture {
 protected:
  ThreadsSwitchParse() {
    platform::SetTimeCompression(10000);  // the 30 s wait lasts 3 ms
    threadsSwitch = &token;
  }
  ~ThreadsSwitchParse() override { platform::SetTimeCompression(1); }
  platform::Event token{true};
};

TEST_F(ThreadsSwitchParse, TokenIsTakenAndGivenBack) {
  ASSERT_EQ(Parse("001:5_12_AI", 3), 0);
  // A successful wait consumes the signal. The first one proves that the parse gave the token
  // back, the second that it is signalled just once.
  EXPECT_TRUE(token.Wait(0));  // signalled again
  EXPECT_FALSE(token.Wait(0));
}

TEST_F(ThreadsSwitchParse, TokenIsGivenBackAfterARefusal) {
  ASSERT_EQ(Parse("001:5_12_AX", 3), 1);
  EXPECT_TRUE(token.Wait(0));
}

TEST_F(ThreadsSwitchParse, BusyTokenRefusesWithoutParsing) {
  ASSERT_TRUE(token.Wait(0));  // another holder
  const int64_t start = platform::NowMs();
  GateParseRecord r = MakeRecord("001:5_12_AI", 3);
  EXPECT_EQ(Parse(r), 1);
  // The difference is in compressed time: about 3 ms of real waiting count as the full 30 s.
  EXPECT_GE(platform::NowMs() - start, kThreadsSwitchWaitMs);
  EXPECT_EQ(reporter.Ids(), std::vector<int>{283});
  EXPECT_EQ(Texts()[0], "VpiS3603: SingleAddressParse() WaitForSingleObject() failed");
  EXPECT_EQ(r.memoryType, kKept);
  EXPECT_EQ(model.Station(1, 5), nullptr);
  EXPECT_EQ(model.tagTable.Count(), 0u);
  EXPECT_FALSE(token.Wait(0));  // still the other holder's
}

// The token is held throughout, so a form that waited for it would be refused with message 283.
// The empty message list shows that none of the three did.
TEST_F(ThreadsSwitchParse, SpecialFormsDoNotNeedTheToken) {
  ASSERT_TRUE(token.Wait(0));
  EXPECT_EQ(Parse("$ALARM", 5), 0);
  EXPECT_EQ(Parse("#3", 6), 0);
  EXPECT_EQ(Parse("HO_5_72_Y", 0), 0);
  EXPECT_TRUE(reporter.Ids().empty());
}

}  // namespace
}  // namespace ey36_test
