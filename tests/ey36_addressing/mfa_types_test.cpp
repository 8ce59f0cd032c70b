/*
 * Checks how parsed gates shape the MFA entries of a station, and how type codes and type texts
 * are sorted into classes. A gate's kind goes into slot A or slot B of its MFA and decides whether
 * the MFA is spontaneous or polled-only. Once the fixture's initialised flag is set, a gate that
 * makes an MFA spontaneous must also enable it at once, which the fixture records in its enabled
 * list, unless the station is waiting in the queue. The fake host supplies gates that are defined
 * but not yet parsed.
 */
#include "ey36/mfa_types.h"

#include <gtest/gtest.h>

#include "ey36/memory_type.h"
#include "parser_fixture.h"

namespace ey36_test {
namespace {

using namespace ey36;

class MfaTypes : public ParserFixture {
 protected:
  // The station must already have been created by a parse, because the lookup result is used
  // without a null test. The reference points into the live record, so it shows the state after
  // the latest parse.
  const MfaEntry& Mfa(int station, int mfa) { return model.Station(1, station)->mfas[mfa]; }
};

TEST_F(MfaTypes, PolledOnlyGateLeavesTheMfaPolledOnly) {
  for (const char* text : {"001:5_12_AI:N", "001:5_13_DA:N", "001:5_14_CFB:N"}) {
    SCOPED_TRACE(text);
    // DA is accepted with gate type 0, while AI and CFB need type 3.
    EXPECT_EQ(Parse(text, strstr(text, "DA") ? 0 : 3), 0);
  }
  EXPECT_EQ(Mfa(5, 12).typeA, 116);
  EXPECT_EQ(Mfa(5, 13).typeB, 158);
  for (int mfa : {12, 13, 14}) {
    EXPECT_EQ(Mfa(5, mfa).spontaneous, 0u) << mfa;
    EXPECT_EQ(Mfa(5, mfa).polledOnly, 1u) << mfa;
  }
}

// Both slots are first filled with polled-only kinds. The plain AI then changes slot A from 116 to
// 115, and the enable call carries both slots, with HR:N still 126 in slot B.
TEST_F(MfaTypes, PlainKindAfterInitialisationEnablesTheMfaAtOnce) {
  ASSERT_EQ(Parse("001:5_12_AI:N", 3), 0);
  ASSERT_EQ(Parse("001:5_12_HR:N", 3), 0);
  // Nothing may be enabled before initialisation, so the single entry expected below can come only
  // from the later parse.
  EXPECT_TRUE(enabled.empty());
  initialised = true;
  ASSERT_EQ(Parse("001:5_12_AI", 3, 2), 0);
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(enabled[0].island, 1);
  EXPECT_EQ(enabled[0].station, 5);
  EXPECT_EQ(enabled[0].mfa, 12);
  EXPECT_EQ(enabled[0].typeA, 115);
  EXPECT_EQ(enabled[0].typeB, 126);
  EXPECT_EQ(Mfa(5, 12).spontaneous, 1u);
  EXPECT_EQ(Mfa(5, 12).polledOnly, 0u);
  // Already plain: nothing to switch on again.
  ASSERT_EQ(Parse("001:5_12_AI", 3, 2), 0);
  EXPECT_EQ(enabled.size(), 1u);
}

// MFA 13 and 14 belong to a station that is already known, so they are enabled directly. MFA 15 is
// polled-only, and station 6 is new and queued, so neither adds an entry and the count stays at 2.
TEST_F(MfaTypes, NewMfaAfterInitialisationIsEnabledUnlessItsStationIsQueued) {
  ASSERT_EQ(Parse("001:5_12_AI", 3), 0);
  initialised = true;
  ASSERT_EQ(Parse("001:5_13_CI", 3, 2), 0);    // new MFA of a known station
  ASSERT_EQ(Parse("001:5_14_BI_2", 6, 3), 0);  // the same through a bit gate
  ASSERT_EQ(Parse("001:5_15_AO:N", 3, 4), 0);  // polled only: nothing to enable
  ASSERT_EQ(Parse("001:6_12_AI", 3, 5), 0);    // new station: queued instead
  ASSERT_EQ(enabled.size(), 2u);
  EXPECT_EQ(enabled[0].mfa, 13);
  EXPECT_EQ(enabled[0].typeA, 123);
  EXPECT_EQ(enabled[1].mfa, 14);
  EXPECT_EQ(enabled[1].typeA, 117);
}

// A Routel has no station queue, so here even a new station has its MFA enabled directly, unlike
// station 6 in the test above.
TEST_F(MfaTypes, NewStationOfARoutelIsEnabledAtOnce) {
  model.routelConfiguration = true;
  model.routelDefined.set(2);
  model.CreateIsland(2);
  initialised = true;
  ASSERT_EQ(Parse("002:9_40_HR", 3), 0);
  ASSERT_EQ(enabled.size(), 1u);
  EXPECT_EQ(enabled[0].island, 2);
  EXPECT_EQ(enabled[0].station, 9);
  EXPECT_EQ(enabled[0].typeB, 125);
}

// The plain TO replaces TO:N in slot B, from 128 to 127, and marks the MFA spontaneous, but no
// enable call is made yet.
TEST_F(MfaTypes, BeforeInitialisationOnlyTheFlagIsRecorded) {
  ASSERT_EQ(Parse("001:5_12_TO:N", 3), 0);
  ASSERT_EQ(Parse("001:5_12_TO", 3, 2), 0);
  EXPECT_TRUE(enabled.empty());
  EXPECT_EQ(Mfa(5, 12).typeB, 127);
  EXPECT_EQ(Mfa(5, 12).spontaneous, 1u);
}

// Slot A stays polled-only with 116; the plain NDA in slot B is enough to make the whole MFA
// spontaneous.
TEST_F(MfaTypes, OnePlainSlotMakesTheMfaSpontaneous) {
  ASSERT_EQ(Parse("001:5_12_AI:N", 3), 0);
  ASSERT_EQ(Parse("001:5_12_NDA", 0, 2), 0);
  EXPECT_EQ(Mfa(5, 12).typeA, 116);
  EXPECT_EQ(Mfa(5, 12).typeB, 161);
  EXPECT_EQ(Mfa(5, 12).spontaneous, 1u);
}

// Bits 1 to 8 and 24 to 31 share one mask byte. Bit n sets position n - 1 in the low group and n -
// 24 in the high one, so 3 and 26 both give position 2, which is 0x04.
TEST_F(MfaTypes, BitMasksOfPolledOnlyBits) {
  struct Case {
    const char* text;
    uint8_t mask;
  } cases[] = {{"001:5_12_BI_1:N", 0x01},  {"001:5_12_BI_24:N", 0x01}, {"001:5_12_BI_3:N", 0x04},
               {"001:5_12_BI_26:N", 0x04}, {"001:5_12_BI_8:N", 0x80},  {"001:5_12_BI_31:N", 0x80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the entry left by the row before, whose mask bit would otherwise still be set. On the
    // first row the station does not exist yet.
    if (StationRecord* s = model.Station(1, 5)) s->mfas[12] = MfaEntry{};
    ASSERT_EQ(Parse(c.text, 6), 0);
    EXPECT_EQ(Mfa(5, 12).nBitMask, c.mask);
    EXPECT_EQ(Mfa(5, 12).typeA, 118);
    EXPECT_EQ(Mfa(5, 12).polledOnly, 1u);
  }
}

// Bits 3 and 5 give 0x04 + 0x10 = 0x14. The plain bit 3 takes 0x04 out again, which leaves 0x10 in
// the mask and its copy, and the MFA turns spontaneous although bit 5 is still polled-only.
TEST_F(MfaTypes, PlainBitAfterInitialisationClearsItsMaskBitAndCopiesTheMask) {
  ASSERT_EQ(Parse("001:5_12_BI_3:N", 6), 0);
  ASSERT_EQ(Parse("001:5_12_BI_5:N", 6, 2), 0);
  EXPECT_EQ(Mfa(5, 12).nBitMask, 0x14);
  EXPECT_EQ(Mfa(5, 12).spontaneous, 0u);
  initialised = true;
  ASSERT_EQ(Parse("001:5_12_BI_3", 6, 3), 0);
  EXPECT_EQ(Mfa(5, 12).nBitMask, 0x10);
  EXPECT_EQ(Mfa(5, 12).nBitMaskCopy, 0x10);
  EXPECT_EQ(Mfa(5, 12).typeA, 117);
  EXPECT_EQ(Mfa(5, 12).spontaneous, 1u);
  EXPECT_EQ(Mfa(5, 12).polledOnly, 0u);
}

// The host is asked for the whole word and then for the bits in pairs, 1 and 24, 2 and 25, up to 8
// and 31. That makes 1 + 16 = 17 names for BI, so the BN names begin at index 17. The defined
// BN_25 turns the MFA into kind 119, although the parsed gate was BI_3:N.
TEST_F(MfaTypes, BinaryKindIsAskedOfTheHostInBitOrder) {
  host.Define("001:5_12_BN_25", 40);
  ASSERT_EQ(Parse("001:5_12_BI_3:N", 6), 0);
  const std::vector<std::string> asked = host.Asked();
  // Guards the iterator range and the access to index 17 below.
  ASSERT_GE(asked.size(), 18u);
  const std::vector<std::string> firstAsked(asked.begin(), asked.begin() + 5);
  EXPECT_EQ(firstAsked, (std::vector<std::string>{"001:5_12_BI", "001:5_12_BI_1", "001:5_12_BI_24",
                                                  "001:5_12_BI_2", "001:5_12_BI_25"}));
  EXPECT_EQ(asked[17], "001:5_12_BN");
  EXPECT_EQ(Mfa(5, 12).typeA, 119);
  // A plain BN bit of the MFA exists, so the MFA is not polled-only.
  EXPECT_EQ(Mfa(5, 12).polledOnly, 0u);
  EXPECT_EQ(Mfa(5, 12).nBitMask, 0x04);
}

// With no other gate at the host, BI:N keeps its own code 118. Once the host knows a plain BI for
// the MFA, the same form is stored as 117 and is spontaneous.
TEST_F(MfaTypes, WholeWordBiNIsPlainWhenTheHostHasPlainBinaryGates) {
  ASSERT_EQ(Parse("001:5_12_BI:N", 5), 0);
  EXPECT_EQ(Mfa(5, 12).typeA, 118);
  EXPECT_EQ(Mfa(5, 12).polledOnly, 1u);
  host.Define("001:5_13_BI", 41);
  ASSERT_EQ(Parse("001:5_13_BI:N", 5, 2), 0);
  EXPECT_EQ(Mfa(5, 13).typeA, 117);
  EXPECT_EQ(Mfa(5, 13).spontaneous, 1u);
}

// The history gate does create station 5, which makes the lookup possible, but entry 12 keeps its
// initial values, including mfa 0.
TEST_F(MfaTypes, HistoryGatesLeaveTheMfaUntouched) {
  ASSERT_EQ(Parse("001:5_12_AI_HI", 0), 0);
  const MfaEntry& e = Mfa(5, 12);
  EXPECT_EQ(e.mfa, 0);
  EXPECT_EQ(e.typeA, 0);
  EXPECT_EQ(e.spontaneous, 0u);
}

// The two slot codes go in, and one code per class comes out. A class that neither slot fills is
// expected as 144.
struct DataTypesCase {
  int typeA;
  int typeB;
  bool ok;
  int analog;
  int counter;
  int binary;
  int message;  // -1: none
};

// A code's class can depend on its slot: 157 counts as analog in slot A and as binary in slot B.
// Two codes of one class fail with message 0, 1 or 2 for analog, counter or binary, and the class
// keeps the code from slot A. Codes outside the three classes, such as 133 and 141, pass and leave
// all three at 144.
TEST(GetDataTypes, SortsTheSlotsIntoClasses) {
  const DataTypesCase cases[] = {
      {115, 125, true, 115, 125, 144, -1}, {131, 0, true, 131, 144, 144, -1},
      {157, 0, true, 157, 144, 144, -1},   {0, 157, true, 144, 144, 157, -1},
      {121, 127, true, 144, 127, 121, -1}, {154, 159, true, 159, 154, 144, -1},
      {115, 131, false, 115, 144, 144, 0}, {123, 125, false, 144, 123, 144, 1},
      {121, 161, false, 144, 144, 121, 2}, {118, 117, false, 144, 144, 118, 2},
      {133, 141, true, 144, 144, 144, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.typeA) + "/" + std::to_string(c.typeB));
    testing_support::RecordingReporter reporter(CatalogueText);
    DataTypeClasses out{};
    EXPECT_EQ(GetDataTypes(reporter, 4, c.typeA, c.typeB, &out), c.ok);
    EXPECT_EQ(out.analog, c.analog);
    EXPECT_EQ(out.counter, c.counter);
    EXPECT_EQ(out.binary, c.binary);
    if (c.message < 0) {
      EXPECT_TRUE(reporter.Ids().empty());
    } else {
      EXPECT_EQ(reporter.Ids(), std::vector<int>{c.message});
    }
  }
  testing_support::RecordingReporter reporter(CatalogueText);
  DataTypeClasses out{};
  GetDataTypes(reporter, 4, 123, 125, &out);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3604: GetDataTypes() failed 2 Counter types (123) and (125) defined for same MFA");
}

// The type name may stand anywhere in the text, so "xBIy" counts as BI, but case matters and "ai"
// is unknown. Longer names have to win over the ones they contain: NDA gives 161 and not the 157
// of DA, and CIV gives 154 although it begins with CI.
TEST(GetMemTypeFromTypeStr, TypeTextsOfTheVariableLists) {
  const struct {
    const char* text;
    int code;
    int dataType;
  } cases[] = {{"AI", 115, 3},    {"AI:N", 116, 3},   {"BI", 117, 2},    {"BN:N", 120, 2},
               {"DO", 121, 2},    {"CI:N", 124, 6},   {"HR", 125, 6},    {"TO:N", 128, 6},
               {"CIV", 154, 10},  {"CIV:N", 155, 10}, {"AO:N", 132, 3},  {"NDA", 161, 2},
               {"DA", 157, 5},    {"DA:N", 158, 5},   {"CFB:N", 160, 3}, {"xBIy", 117, 2},
               {"BI:N:", 118, 2}, {"aBN", 119, 2},    {"BN:Nq", 120, 2}, {"ZZ", 0, 0},
               {"", 0, 0},        {"ai", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing_support::RecordingReporter reporter(CatalogueText);
    // Preset to -1, so the rows with an unknown text prove that 0 is written on failure too.
    int dataType = -1;
    EXPECT_EQ(GetMemTypeFromTypeStr(reporter, 2, c.text, &dataType), c.code);
    EXPECT_EQ(dataType, c.dataType);
    EXPECT_EQ(reporter.Ids().size(), c.code == 0 ? 1u : 0u);
  }
  testing_support::RecordingReporter reporter(CatalogueText);
  int dataType = 0;
  GetMemTypeFromTypeStr(reporter, 2, "ZZ", &dataType);
  // The driver number passed in, here 2, ends the message prefix: VPIS3602.
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3602: GetMemTypeFromTypeStr() error. Invalid Tag Type 'ZZ'");
}

}  // namespace
}  // namespace ey36_test
