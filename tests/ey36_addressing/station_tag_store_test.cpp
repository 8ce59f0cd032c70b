/*
 * Follows a station value to its gate. A key of island, station, MFA, type code and bit or word
 * number becomes one or two gate names, the TAG_INFO table turns a name into an id, and the host
 * cooks and stores the value. The first tests cover the names and the type strings behind them,
 * the later ones the look-up, the store and the messages for each failure. String gates take
 * another way: they are looked up at the host by name.
 */
#include "ey36/station_tag_store.h"

#include <gtest/gtest.h>

#include "ey36/type_strings.h"
#include "parser_fixture.h"

namespace ey36_test {
namespace {

using namespace ey36;

// Island 1, station 5 and MFA 12 are fixed, so the names begin with 001:5_12_. The word number dw
// shows in a name only when the type code has no type string and no bit is given.
StationTagKey Key(uint16_t type, uint16_t bit = kNoBit, uint8_t dw = 0) {
  StationTagKey k;
  k.island = 1;
  k.typeCode = type;
  k.mfa = 12;
  k.station = 5;
  k.dw = dw;
  k.bit = bit;
  return k;
}

// The type code decides which name is tried first, and the partner with or without :N comes
// second. Code 116 with bit 3 gives AI_3:N, then AI_3. A code without type strings, such as 138,
// gives the word number and no second name; together with a bit it gives no name at all.
TEST(StationTagNames, NamesAndPartnerFallbacks) {
  const struct {
    StationTagKey key;
    StationTagNames::Kind kind;
    const char* first;
    const char* second;
  } cases[] = {
      {Key(116, 3), StationTagNames::kBit, "001:5_12_AI_3:N", "001:5_12_AI_3"},
      {Key(115, 3), StationTagNames::kBit, "001:5_12_AI_3", "001:5_12_AI_3:N"},
      {Key(118, 24), StationTagNames::kBit, "001:5_12_BI_24:N", "001:5_12_BI_24"},
      {Key(115), StationTagNames::kTyped, "001:5_12_AI", "001:5_12_AI:N"},
      {Key(107), StationTagNames::kTyped, "001:5_12_AI", "001:5_12_AI:N"},
      {Key(163), StationTagNames::kTyped, "001:5_12_AI:N", "001:5_12_AI"},
      {Key(171), StationTagNames::kTyped, "001:5_12_BN:N", "001:5_12_BN"},
      {Key(156), StationTagNames::kTyped, "001:5_12_CIV", "001:5_12_CIV:N"},
      {Key(162), StationTagNames::kTyped, "001:5_12_NDA:N", "001:5_12_NDA"},
      {Key(138, kNoBit, 7), StationTagNames::kNumeric, "001:5_12_7", ""},
      {Key(0, kNoBit, 95), StationTagNames::kNumeric, "001:5_12_95", ""},
      {Key(138, 3), StationTagNames::kNone, "", ""},
  };
  for (const auto& c : cases) {
    const StationTagNames n = BuildStationTagNames(c.key);
    EXPECT_EQ(n.kind, c.kind) << c.first;
    EXPECT_EQ(n.first, c.first);
    EXPECT_EQ(n.second, c.second);
  }
}

// Most kinds have two codes with the same strings, for example 115 and 107 for AI. DA, CFB and NDA
// have one code for each form. The partner is the same type with :N added or removed.
TEST(TypeStrings, EveryKindAndItsAlternativeCode) {
  const struct {
    int code;
    const char* type;
    const char* partner;
  } cases[] = {
      {115, "AI", "AI:N"},   {107, "AI", "AI:N"},   {116, "AI:N", "AI"},   {163, "AI:N", "AI"},
      {131, "AO", "AO:N"},   {108, "AO", "AO:N"},   {132, "AO:N", "AO"},   {164, "AO:N", "AO"},
      {117, "BI", "BI:N"},   {109, "BI", "BI:N"},   {118, "BI:N", "BI"},   {169, "BI:N", "BI"},
      {119, "BN", "BN:N"},   {139, "BN", "BN:N"},   {120, "BN:N", "BN"},   {171, "BN:N", "BN"},
      {121, "DO", "DO:N"},   {110, "DO", "DO:N"},   {122, "DO:N", "DO"},   {170, "DO:N", "DO"},
      {123, "CI", "CI:N"},   {111, "CI", "CI:N"},   {124, "CI:N", "CI"},   {165, "CI:N", "CI"},
      {125, "HR", "HR:N"},   {112, "HR", "HR:N"},   {126, "HR:N", "HR"},   {166, "HR:N", "HR"},
      {127, "TO", "TO:N"},   {113, "TO", "TO:N"},   {128, "TO:N", "TO"},   {167, "TO:N", "TO"},
      {154, "CIV", "CIV:N"}, {156, "CIV", "CIV:N"}, {155, "CIV:N", "CIV"}, {168, "CIV:N", "CIV"},
      {157, "DA", "DA:N"},   {158, "DA:N", "DA"},   {159, "CFB", "CFB:N"}, {160, "CFB:N", "CFB"},
      {161, "NDA", "NDA:N"}, {162, "NDA:N", "NDA"}};
  for (const auto& c : cases) {
    TypeStrings s{};
    ASSERT_TRUE(GetTypeStrings(c.code, &s)) << c.code;
    EXPECT_STREQ(s.type, c.type) << c.code;
    EXPECT_STREQ(s.partner, c.partner) << c.code;
  }
  TypeStrings s{};
  // Codes between and outside the known ones must fail. 0 and 138 are among them, which is why
  // their keys are named by number.
  for (int code : {0, 114, 129, 130, 133, 138, 140, 144, 152, 153, 172, 255})
    EXPECT_FALSE(GetTypeStrings(code, &s)) << code;
}

// Host() carries the same driver number and client as the fixture's Env(), so parses and stores
// address the same host side.
class StoreTest : public ParserFixture {
 protected:
  HostEnv Host() { return {reporter, host, kDriver, 9}; }
};

// The order of the names decides, not the order of registration: 001:5_12_AI_3 answers while it is
// alone, and the :N name takes over once it is registered.
TEST_F(StoreTest, FindsTheSecondNameWhenTheFirstIsMissing) {
  model.tagTable.Register(31, "001:5_12_AI_3");
  uint32_t id = 0;
  ASSERT_TRUE(FindStationTagId(model, Host(), Key(116, 3), &id));
  EXPECT_EQ(id, 31u);
  model.tagTable.Register(32, "001:5_12_AI_3:N");
  ASSERT_TRUE(FindStationTagId(model, Host(), Key(116, 3), &id));
  EXPECT_EQ(id, 32u);
  EXPECT_TRUE(reporter.Ids().empty());
  EXPECT_TRUE(host.Asked().empty());  // the host is not asked
}

// The kind of name selects the message: 596 and 591 for a bit, 597 and 592 for a type, 598 and 593
// for a number. The numeric text has two spaces before "not" because its second name is empty.
TEST_F(StoreTest, MissingGatesAreReportedWithTheNamesTried) {
  const struct {
    StationTagKey key;
    int findMsg;
    int storeMsg;
    const char* text;  // of the store message
  } cases[] = {
      {Key(115), 597, 592,
       "VPIS3603: StoreTagValue() Tags 001:5_12_AI and 001:5_12_AI:N not found"},
      {Key(138, kNoBit, 7), 598, 593, "VPIS3603: StoreTagValue() Tags 001:5_12_7 and  not found"},
      {Key(118, 4), 596, 591,
       "VPIS3603: StoreTagValue() Tags 001:5_12_BI_4:N or 001:5_12_BI_4 not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    reporter.Clear();
    uint32_t id = 0;
    EXPECT_FALSE(FindStationTagId(model, Host(), c.key, &id));
    EXPECT_FALSE(StoreTagValue(model, Host(), c.key, 0x00640000, 0));
    // Two messages for two calls: StoreTagValue() reports a missing gate with its own message and
    // does not add the one from FindStationTagId().
    EXPECT_EQ(reporter.Ids(), (std::vector<int>{c.findMsg, c.storeMsg}));
    EXPECT_EQ(Texts()[1], c.text);
  }
  EXPECT_TRUE(host.StoredValues().empty());
}

// Code 115 asks for AI first, but only AI:N is registered, so the value also proves the fallback.
// The high half of 0x00640000 is 100, which the fake cooks to 10.0.
TEST_F(StoreTest, StoresTheCookedValueWithItsTimeStamp) {
  model.tagTable.Register(40, "001:5_12_AI:N");
  ASSERT_TRUE(StoreTagValue(model, Host(), Key(115), 0x00640000, 1700000000));
  ASSERT_EQ(host.StoredValues().size(), 1u);
  const auto stored = host.StoredValues()[0];
  EXPECT_EQ(stored.gateId, 40u);
  EXPECT_EQ(stored.kind, 2);
  EXPECT_EQ(stored.value, 10.0);  // the fake cooks bits 16-31 / 10
  EXPECT_EQ(stored.timeStamp, 1700000000);
  EXPECT_EQ(reporter.Ids(), std::vector<int>{650});
  EXPECT_EQ(Texts()[0], "VPIS3603: StoreTagValue() storing 10.000000 for tag 001:5_12_AI:N");
}

// The return value tells whether the gate was found, not whether the value arrived. A caller that
// needs to know about a failed cook or store has to look at the messages.
TEST_F(StoreTest, FailedCookLeavesTheLastValueAndStillTrue) {
  model.tagTable.Register(41, "001:5_12_AI");
  ASSERT_TRUE(StoreTagValue(model, Host(), Key(115), 0x00640000, 1700000000));
  reporter.Clear();
  host.FailCook(41);
  // This raw value would have cooked to 20.0. Message 650 is missing from the list below because
  // the method stops before it announces a store.
  EXPECT_TRUE(StoreTagValue(model, Host(), Key(115), 0x00C80000, 1700000060));
  EXPECT_EQ(reporter.Ids(), std::vector<int>{594});
  EXPECT_EQ(Texts()[0], "VPIS3603: Qib Cook Failed. Tag Id 41 rc = 4");
  ASSERT_EQ(host.StoredValues().size(), 1u) << "no false 0 over the last good value";
  EXPECT_EQ(host.StoredValues()[0].value, 10.0);
  EXPECT_EQ(host.StoredValues()[0].timeStamp, 1700000000);
}

TEST_F(StoreTest, FailedStoreIsReportedAndStillTrue) {
  model.tagTable.Register(41, "001:5_12_AI");
  host.FailPut(41);
  EXPECT_TRUE(StoreTagValue(model, Host(), Key(115), 0x00640000, 0));
  // 650 is raised before the host is called, so it also appears for a store that then fails. 595
  // reports the failure.
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{650, 595}));
  EXPECT_EQ(Texts()[1], "VPIS3603: StoreTagValue() Writing val to  tag id 41 failed");
}

// Unlike StoreTagValue(), this method returns false for a failed write too. The three failures
// have separate messages: 588 for an unknown name, 589 for another look-up error, 590 for the
// write.
TEST_F(StoreTest, StoreStrInStringTag) {
  host.Define("M_STATUS_ID", 50);
  host.Define("BROKEN", 51);
  host.FailPut(51);
  // A look-up error other than "not found", to reach the second message.
  host.FailLookup("LOCKED", QIB_ERR_BAD_CLIENT);
  EXPECT_TRUE(StoreStrInStringTag(Host(), "M_STATUS_ID", "ROUTEL 7"));
  // The two failed look-ups and the failed write further down must add nothing to this record.
  EXPECT_EQ(host.StoredTexts(), std::vector<std::string>{"50/2/ROUTEL 7"});
  EXPECT_FALSE(StoreStrInStringTag(Host(), "MISSING", "x"));
  EXPECT_FALSE(StoreStrInStringTag(Host(), "LOCKED", "x"));
  EXPECT_FALSE(StoreStrInStringTag(Host(), "BROKEN", "x"));
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{588, 589, 590}));
  EXPECT_EQ(Texts()[0], "VPIS3603: StoreStrInStringTag() Tag 'MISSING' not found in Database");
  EXPECT_EQ(Texts()[2], "VPIS3603: StoreStrInStringTag() Writing to Tag 'BROKEN' failed rc = 4");
}

}  // namespace
}  // namespace ey36_test
