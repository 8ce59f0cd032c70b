/*
 * Feeds address texts to the tag parser and checks the result code, the words written into the
 * parse record and the ids of the reported messages. Two tables hold the accepted and the refused
 * forms, run one row per test against a model with island 1. The single tests then follow the side
 * effects of a parse: message wording, the station and MFA records it creates, and the queue that
 * new stations enter. A second fixture repeats the main forms under a Routel configuration, where
 * other islands are valid and new stations are not queued. Reporter and model keep their state
 * within a test, so a test that parses several times clears the reporter or counts the messages
 * cumulatively.
 */
#include <gtest/gtest.h>

#include "ey36/memory_type.h"
#include "parser_fixture.h"

namespace ey36_test {
namespace {

using namespace ey36;

// One table row: text and gateType go in, the rest is what must come out. The five words are
// compared after a refusal as well, so what a failed parse leaves in the record is part of the
// checked behaviour. The messages are ids in the order in which they are reported.
struct ParseCase {
  const char* text;
  uint32_t gateType;
  int result;
  int32_t station;
  int32_t memoryType;
  int32_t address;
  int32_t bit;
  int32_t blockLimit;
  std::vector<int> messages;
};

// gtest finds this overload by argument-dependent lookup when it prints a parameter, so it must
// stay in the namespace of ParseCase. Without it a failing row would be shown as raw bytes instead
// of its address and gate type.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text << " type " << c.gateType; }

// Expected in a word that the parse does not set. For example "001:05_12_AI" stops at the station
// field, so both station and address are K, while "001:5_256_AI" gets past the station and has K
// in the address alone.
constexpr int K = kKept;
constexpr int kNewStation[] = {195, 5};  // station record created and queued (router)
// Compared as an ordered vector, so 195 has to be reported before 5. Rows that create no station,
// such as data word and holiday gates, expect an empty list instead.
const std::vector<int> kCreated(std::begin(kNewStation), std::end(kNewStation));

// gtest builds a new fixture object for every row, so no station carries over from one row to the
// next. That is why row after row for station 5 expects the creation messages again; with a shared
// model only the first would report them.
class RouterParse : public ParserFixture, public testing::WithParamInterface<ParseCase> {};

TEST_P(RouterParse, WordsResultAndMessages) {
  const ParseCase& c = GetParam();
  // The record carries the input in and the words out, so it has to be a named object that
  // outlives the call and can be inspected afterwards.
  GateParseRecord r = MakeRecord(c.text, c.gateType);
  EXPECT_EQ(Parse(r), c.result);
  EXPECT_EQ(r.station, c.station);
  EXPECT_EQ(r.memoryType, c.memoryType);
  EXPECT_EQ(r.address, c.address);
  EXPECT_EQ(r.bit, c.bit);
  EXPECT_EQ(r.blockLimit, c.blockLimit);
  EXPECT_EQ(reporter.Ids(), c.messages);
  // The class is checked on creation notices and refusals alike; the id is streamed so that a
  // failure tells which message had the wrong class.
  for (const auto& m : reporter.Messages()) EXPECT_EQ(m.msgClass, 32) << m.id;
}

// For current-value gates ":N" gives the next memory type: AI is 115, AI:N is 116. History gates
// do not follow that step (AI_HI 107, AI_HI:N 163), and they take leading zeros and lower case,
// which the plain form refuses with 239 and 273. Some station words are computed: $ST17 gives 1000
// + 17 = 1017, and 001:NOVANET gives 32500 + 1 = 32501. A bit word of 255 means that no single bit
// was addressed, while BI_3 gives 3. The block limit is 16 for DO and history gates.
INSTANTIATE_TEST_SUITE_P(
    Accepted, RouterParse,
    testing::Values(ParseCase{"001:5_12_AI", 3, 0, 5, 115, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_AI:N", 3, 0, 5, 116, 12, 255, 32, kCreated},
                    ParseCase{"001:0_0_CFB", 3, 0, 0, 159, 0, 255, 32, kCreated},
                    ParseCase{"001:32000_255_CFB:N", 3, 0, 32000, 160, 255, 255, 32, kCreated},
                    ParseCase{"001:5_12_DO", 1, 0, 5, 121, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_DO:N", 0, 0, 5, 122, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_CIV:N", 3, 0, 5, 155, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_CI", 3, 0, 5, 123, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_HR:N", 3, 0, 5, 126, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_TO", 3, 0, 5, 127, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_AO:N", 3, 0, 5, 132, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_DA:N", 0, 0, 5, 158, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_NDA", 0, 0, 5, 161, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_BI", 5, 0, 5, 117, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_BI:N", 4, 0, 5, 118, 12, 255, 32, kCreated},
                    ParseCase{"001:5_12_BI_3", 6, 0, 5, 117, 12, 3, 32, kCreated},
                    ParseCase{"001:5_12_BI_3:N", 6, 0, 5, 118, 12, 3, 32, kCreated},
                    ParseCase{"001:5_12_BN_24", 6, 0, 5, 119, 12, 24, 32, kCreated},
                    ParseCase{"001:5_12_BN_31:N", 6, 0, 5, 120, 12, 31, 32, kCreated},
                    ParseCase{"001:5_12_BI_8", 6, 0, 5, 117, 12, 8, 32, kCreated},
                    ParseCase{"001:5_12_AI_HI", 0, 0, 5, 107, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_ai_HI", 1, 0, 5, 107, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_AI_HI:N", 0, 0, 5, 163, 12, 255, 16, kCreated},
                    ParseCase{"001:05_012_Civ_HIST", 0, 0, 5, 156, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_bn_HI:N", 0, 0, 5, 171, 12, 255, 16, kCreated},
                    ParseCase{"001:5_12_7", 3, 0, 5, 138, 12, 255, 32, {}},
                    ParseCase{"001:5_12_95", 5, 0, 5, 138, 12, 255, 32, {}},
                    ParseCase{"001:5_12_59", 4, 0, 5, 138, 12, 255, 32, {}},
                    ParseCase{"001:5_12_0", 3, 0, 5, 138, 12, 255, 32, {}},
                    ParseCase{"001:$ST17", 6, 0, 1017, 133, 0, 255, 32, kCreated},
                    ParseCase{"001:$ST32000", 6, 0, 33000, 133, 0, 255, 32, kCreated},
                    ParseCase{"001:NOVANET", 6, 0, 32501, 152, 1000, 255, 32, {}},
                    ParseCase{"START_DATE", 7, 0, K, 134, K, 255, 32, {}},
                    ParseCase{"START_TIME", 7, 0, K, 135, K, 255, 32, {}},
                    ParseCase{"END_DATE", 7, 0, K, 136, K, 255, 32, {}},
                    ParseCase{"END_TIME", 7, 0, K, 137, K, 255, 32, {}},
                    ParseCase{"$ALARM", 5, 0, -1, K, K, K, K, {}},
                    ParseCase{"#7", 6, 0, 7, 151, 10000, 255, 32, {}},
                    ParseCase{"#0012", 6, 0, 12, 151, 10000, 255, 32, {}},
                    ParseCase{"!0", 7, 0, 32500, 149, 0, 255, K, {}},
                    ParseCase{"!4", 7, 0, 32500, 149, 0, 255, K, {}},
                    ParseCase{"!T", 7, 0, 32500, 149, 0, 255, K, {}},
                    ParseCase{"!W", 7, 0, 32500, 149, 0, 255, K, {}},
                    ParseCase{"!TM", 0, 0, K, 101, K, 255, K, {}},
                    ParseCase{"!ENABLE_5", 7, 0, K, 143, K, 255, K, {}},
                    ParseCase{"!HO_123", 3, 0, 123, 102, 0, 255, K, {}},
                    ParseCase{"!HO_32000", 3, 0, 32000, 102, 0, 255, K, {}},
                    ParseCase{"HO_5_72_year", 0, 0, 5, 103, 72, 255, K, {}},
                    ParseCase{"HO_5_73_M", 1, 0, 5, 104, 73, 255, K, {}},
                    ParseCase{"HO_5_74_d", 0, 0, 5, 105, 74, 255, K, {}},
                    ParseCase{"HO_05_75_vAl", 0, 0, 5, 106, 75, 255, K, {}}));

// Words written before the stop stay in the record, so 001:5_256_AI leaves station 5 behind.
// Spelling and gate type have separate ids: CFBX gives 244, CFB with type 0 gives 245. The station
// 4294967301 is 2^32 + 5 and must be refused with 240, not wrap round to station 5. A refused $ST
// gate reports two ids, the reason and then 233, while AI_X and AI_3 are refused with no message.
// In the bit rows BI_9 leaves 9 in the bit word, but BI_3x leaves 255.
INSTANTIATE_TEST_SUITE_P(
    Refused, RouterParse,
    testing::Values(
        // island prefix
        ParseCase{"01:5_12_AI", 3, 1, K, 144, K, 255, 32, {193}},
        ParseCase{"001-5_12_AI", 3, 1, K, 144, K, 255, 32, {193}},
        ParseCase{"", 3, 1, K, 144, K, 255, 32, {193}},
        ParseCase{"002:5_12_AI", 3, 1, K, 144, K, 255, 32, {194}},
        ParseCase{"000:5_12_AI", 3, 1, K, 144, K, 255, 32, {194}},
        // field count
        ParseCase{"001:5_12", 3, 1, K, 144, K, 255, 32, {237}},
        ParseCase{"001:5_12_BI_3_4", 6, 1, K, 144, K, 255, 32, {237}},
        ParseCase{"001:5_12_AI________________________", 3, 1, K, 144, K, 255, 32, {237}},
        ParseCase{"001:5_12_AI_X", 3, 1, K, 144, K, 255, 32, {}},
        ParseCase{"001:5_12_AI_3", 6, 1, K, 144, K, 255, 32, {}},
        // station field
        ParseCase{"001:05_12_AI", 3, 1, K, 144, K, 255, 32, {239}},
        ParseCase{"001:x5_12_AI", 3, 1, K, 144, K, 255, 32, {238}},
        ParseCase{"001:0x_12_AI", 3, 1, K, 144, K, 255, 32, {239}},
        ParseCase{"001:_12_AI", 3, 1, K, 144, K, 255, 32, {238}},
        ParseCase{"001:32001_1_AI", 3, 1, K, 144, K, 255, 32, {240}},
        ParseCase{"001:4294967301_1_AI", 3, 1, K, 144, K, 255, 32, {240}},
        // MFA field
        ParseCase{"001:5_012_AI", 3, 1, 5, 144, K, 255, 32, {242}},
        ParseCase{"001:5_1x_AI", 3, 1, 5, 144, K, 255, 32, {241}},
        ParseCase{"001:5__AI", 3, 1, 5, 144, K, 255, 32, {241}},
        ParseCase{"001:5_256_AI", 3, 1, 5, 144, K, 255, 32, {243}},
        // type field: spelling, then gate type
        ParseCase{"001:5_12_CFBX", 3, 1, 5, 144, 12, 255, 32, {244}},
        ParseCase{"001:5_12_CFB", 0, 1, 5, 144, 12, 255, 32, {245}},
        ParseCase{"001:5_12_AX", 3, 1, 5, 144, 12, 255, 32, {246}},
        ParseCase{"001:5_12_A", 3, 1, 5, 144, 12, 255, 32, {246}},
        ParseCase{"001:5_12_AI:n", 3, 1, 5, 144, 12, 255, 32, {246}},
        ParseCase{"001:5_12_AI", 0, 1, 5, 144, 12, 255, 32, {247}},
        ParseCase{"001:5_12_ai", 3, 1, 5, 144, 12, 255, 32, {273}},
        ParseCase{"001:5_12_BIX", 5, 1, 5, 144, 12, 255, 32, {249}},
        ParseCase{"001:5_12_BI", 6, 1, 5, 144, 12, 255, 32, {250}},
        ParseCase{"001:5_12_BN", 5, 1, 5, 144, 12, 255, 32, {251}},
        ParseCase{"001:5_12_BN:N", 4, 1, 5, 144, 12, 255, 32, {251}},
        ParseCase{"001:5_12_DOX", 0, 1, 5, 144, 12, 255, 32, {252}},
        ParseCase{"001:5_12_DO", 3, 1, 5, 144, 12, 255, 32, {253}},
        ParseCase{"001:5_12_CIVX", 3, 1, 5, 144, 12, 255, 32, {256}},
        ParseCase{"001:5_12_CIV", 0, 1, 5, 144, 12, 255, 32, {257}},
        ParseCase{"001:5_12_CIX", 3, 1, 5, 144, 12, 255, 32, {258}},
        ParseCase{"001:5_12_CI", 0, 1, 5, 144, 12, 255, 32, {259}},
        ParseCase{"001:5_12_HRX", 3, 1, 5, 144, 12, 255, 32, {260}},
        ParseCase{"001:5_12_HR", 0, 1, 5, 144, 12, 255, 32, {261}},
        ParseCase{"001:5_12_TOX", 3, 1, 5, 144, 12, 255, 32, {262}},
        ParseCase{"001:5_12_TO", 0, 1, 5, 144, 12, 255, 32, {263}},
        ParseCase{"001:5_12_AOX", 3, 1, 5, 144, 12, 255, 32, {266}},
        ParseCase{"001:5_12_AO", 0, 1, 5, 144, 12, 255, 32, {267}},
        ParseCase{"001:5_12_DAX", 0, 1, 5, 144, 12, 255, 32, {268}},
        ParseCase{"001:5_12_NDX", 0, 1, 5, 144, 12, 255, 32, {268}},
        ParseCase{"001:5_12_NDA", 1, 1, 5, 144, 12, 255, 32, {269}},
        ParseCase{"001:5_12_XY", 3, 1, 5, 144, 12, 255, 32, {273}},
        // data word given by number
        ParseCase{"001:5_12_61", 3, 1, 5, 144, 12, 255, 32, {270}},
        ParseCase{"001:5_12_60", 3, 1, 5, 144, 12, 255, 32, {270}},
        ParseCase{"001:5_12_67", 3, 1, 5, 144, 12, 255, 32, {270}},
        ParseCase{"001:5_12_96", 3, 1, 5, 144, 12, 255, 32, {270}},
        ParseCase{"001:5_12_7", 0, 1, 5, 144, 12, 255, 32, {271}},
        ParseCase{"001:5_12_07", 3, 1, 5, 144, 12, 255, 32, {272}},
        // bit field
        ParseCase{"001:5_12_BI_9", 6, 1, 5, 144, 12, 9, 32, {225}},
        ParseCase{"001:5_12_BI_0", 6, 1, 5, 144, 12, 0, 32, {225}},
        ParseCase{"001:5_12_BI_32", 6, 1, 5, 144, 12, 32, 32, {226}},
        ParseCase{"001:5_12_BI_23", 6, 1, 5, 144, 12, 23, 32, {226}},
        ParseCase{"001:5_12_BI_03", 6, 1, 5, 144, 12, 3, 32, {226}},
        ParseCase{"001:5_12_BI_3x", 6, 1, 5, 144, 12, 255, 32, {223}},
        ParseCase{"001:5_12_BI_:N3", 6, 1, 5, 144, 12, 255, 32, {223}},
        ParseCase{"001:5_12_BI_123", 6, 1, 5, 144, 12, 255, 32, {222}},
        ParseCase{"001:5_12_BI_:N", 6, 1, 5, 144, 12, 255, 32, {222}},
        ParseCase{"001:5_12_BI_3", 5, 1, 5, 144, 12, 255, 32, {224}},
        // history
        ParseCase{"001:5_12_AI_HI", 3, 1, K, 144, K, 255, 16, {212}},
        ParseCase{"001:5x_12_AI_HI", 0, 1, K, 144, K, 255, 16, {213}},
        ParseCase{"001:_12_AI_HI", 0, 1, K, 144, K, 255, 16, {213}},
        ParseCase{"001:32001_12_AI_HI", 0, 1, K, 144, K, 255, 16, {214}},
        ParseCase{"001:5_x_AI_HI", 0, 1, 5, 144, K, 255, 16, {215}},
        ParseCase{"001:5_256_AI_HI", 0, 1, 5, 144, K, 255, 16, {216}},
        ParseCase{"001:5_12_DA_HI", 0, 1, 5, 144, 12, 255, 16, {217}},
        // station status gate
        ParseCase{"001:$SX17", 6, 1, K, 144, K, 255, 32, {218, 233}},
        ParseCase{"001:$ST17", 0, 1, K, 144, K, 255, 32, {219, 233}},
        ParseCase{"001:$ST", 6, 1, K, 144, K, 255, 32, {220, 233}},
        ParseCase{"001:$ST1x", 6, 1, K, 144, K, 255, 32, {221, 233}},
        ParseCase{"001:$ST32001", 6, 1, K, 144, K, 255, 32, {221, 233}},
        // gates with fixed names
        ParseCase{"001:NUMCALLS", 5, 1, K, 144, K, 255, 32, {234}},
        ParseCase{"001:NOVANET", 0, 1, K, 144, K, 255, 32, {236}},
        ParseCase{"START_DATE", 0, 1, K, 144, K, 255, 32, {228}},
        ParseCase{"START_TIME", 6, 1, K, 144, K, 255, 32, {229}},
        ParseCase{"END_DATE", 5, 1, K, 144, K, 255, 32, {230}},
        ParseCase{"END_TIME", 3, 1, K, 144, K, 255, 32, {231}},
        ParseCase{"$ALARM", 4, 1, K, K, K, K, K, {275}},
        ParseCase{"M_CONNECT", 0, 1, K, K, K, K, K, {277}},
        ParseCase{"M_STATUS", 0, 1, K, K, K, K, K, {279}},
        ParseCase{"M_STATUS_ID", 7, 1, K, K, K, K, K, {281}},
        // special forms
        ParseCase{"#7a", 6, 1, K, K, 10000, 255, 32, {191}},
        ParseCase{"#", 6, 1, K, K, 10000, 255, 32, {191}},
        ParseCase{"#7", 0, 1, K, K, 10000, 255, 32, {192}},
        ParseCase{"!5", 7, 1, K, K, K, K, K, {276}}, ParseCase{"!", 7, 1, K, K, K, K, K, {276}},
        ParseCase{"!T", 0, 1, 32500, K, 0, 255, K, {198}},
        ParseCase{"!TMX", 0, 1, K, K, K, 255, K, {199}},
        ParseCase{"!EN", 0, 1, K, K, K, 255, K, {211}},
        ParseCase{"!HO_12345678", 0, 1, K, K, 0, 255, K, {200}},
        ParseCase{"!HO_12a", 0, 1, K, K, 0, 255, K, {202}},
        ParseCase{"!HO_", 0, 1, K, K, 0, 255, K, {201}},
        ParseCase{"!HO__5", 0, 1, K, K, 0, 255, K, {202}},
        ParseCase{"!HO_32001", 0, 1, K, K, 0, 255, K, {203}},
        ParseCase{"HO_5_72_Y", 3, 1, K, K, K, 255, K, {204}},
        ParseCase{"HO_5_72", 0, 1, K, K, K, 255, K, {205}},
        ParseCase{"HO_5_72_Y_1", 0, 1, K, K, K, 255, K, {205}},
        ParseCase{"HO_5_72_YEAR_________________________", 0, 1, K, K, K, 255, K, {205}},
        ParseCase{"HO_x_72_Y", 0, 1, K, K, K, 255, K, {206}},
        ParseCase{"HO_32001_72_Y", 0, 1, K, K, K, 255, K, {207}},
        ParseCase{"HO_5_7x_Y", 0, 1, 5, K, K, 255, K, {208}},
        ParseCase{"HO_5_71_Y", 0, 1, 5, K, K, 255, K, {209}},
        ParseCase{"HO_5_76_Y", 0, 1, 5, K, K, 255, K, {209}},
        ParseCase{"HO_5_72_Q", 0, 1, 5, K, 72, 255, K, {210}}));

// The tables compare ids alone; this checks the filled-in texts, where the driver number, the tag,
// the station and the island are inserted.
TEST_F(ParserFixture, RefusalTextNamesTheDriverAndTheAddress) {
  EXPECT_EQ(Parse("001:05_12_AI", 3), 1);
  // Stops the test here if the count is wrong, because the next check indexes the first text.
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0],
            "VPIS3603: ParseTag() failed. Leading zero in station address. Tag "
            "'001:05_12_AI'");
  // Drops the refusal text, so that the list below holds just what the accepted address reports.
  // The refused parse created no station, so station 5 is still new at this point.
  reporter.Clear();
  EXPECT_EQ(Parse("001:5_12_AI", 3), 0);
  EXPECT_EQ(Texts(),
            (std::vector<std::string>{"VPIS3603: AddStationToIsland() for AS (5) in Island 1",
                                      "VPIS3603: Adding station 5 to queue"}));
}

// The text has 402 characters: "#", 400 digits and "x". The message may quote the first 255, which
// are "#" and 254 sevens. With gate type 0 the refusal is 192, the one about the Digital type, and
// not 191 for a malformed number, although the text ends in a letter.
TEST_F(ParserFixture, LongTextIsCutTo255CharactersInMessages) {
  const std::string text = "#" + std::string(400, '7') + "x";
  EXPECT_EQ(Parse(text.c_str(), 0), 1);
  ASSERT_EQ(reporter.Ids(), std::vector<int>{192});
  const std::string expected =
      "VPIS3603: ParseVarListTag() Tag address '" + text.substr(0, 255) + "' must be Digital";
  EXPECT_EQ(Texts()[0], expected);
}

// Station 5 is created once, by the first gate. Another MFA, the status gate and a history gate of
// the same station then find the existing record, so they succeed without the pair 195 and 5.
TEST_F(ParserFixture, SecondGateOfAStationCreatesNoRecord) {
  EXPECT_EQ(Parse("001:5_12_AI", 3), 0);
  reporter.Clear();
  EXPECT_EQ(Parse("001:5_13_AO", 3), 0);
  EXPECT_EQ(Parse("001:$ST5", 6), 0);
  EXPECT_EQ(Parse("001:5_13_AO_HI", 0), 0);
  EXPECT_TRUE(reporter.Ids().empty());
}

// These forms carry a station number and are accepted, yet they leave the model as it was. The
// three gates use stations 5, 6 and 7, so a record made by any one of them can be told from the
// others.
TEST_F(ParserFixture, DataWordAndHolidayGatesCreateNoStation) {
  EXPECT_EQ(Parse("001:5_12_7", 3), 0);
  EXPECT_EQ(Parse("HO_6_72_Y", 0), 0);
  EXPECT_EQ(Parse("!HO_7", 0), 0);
  EXPECT_EQ(model.Station(1, 5), nullptr);
  EXPECT_EQ(model.Station(1, 6), nullptr);
  EXPECT_EQ(model.Station(1, 7), nullptr);
  EXPECT_TRUE(IsStationQueueEmpty(model));
}

// Follows one plain gate through all that it sets up. AI is code 115 and goes into slot A of MFA
// 12, slot B stays 0, and a plain kind marks the MFA spontaneous rather than polled-only. The
// island is flagged as having stations, and the station waits in the queue.
TEST_F(ParserFixture, AnalogGateBuildsStationAndMfa) {
  EXPECT_EQ(Parse("001:5_12_AI", 3), 0);
  const StationRecord* s = model.Station(1, 5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->station, 5);
  EXPECT_EQ(s->mfas[12].mfa, 12);
  EXPECT_EQ(s->mfas[12].typeA, 115);
  EXPECT_EQ(s->mfas[12].typeB, 0);
  EXPECT_EQ(s->mfas[12].spontaneous, 1u);
  EXPECT_EQ(s->mfas[12].polledOnly, 0u);
  EXPECT_EQ(s->stationStatus.load(), 0);
  EXPECT_EQ(model.Island(1)->hasStations.load(), 1u);
  // Starts at a value that is no station number, so a take that writes nothing cannot pass the
  // comparison with 5.
  int queued = -1;
  // Must hold before the take, which is meant to remove the entry that the parse added.
  ASSERT_FALSE(IsStationQueueEmpty(model));
  TakeStationFromQueue(model, reporter, kDriver, &queued);
  EXPECT_EQ(queued, 5);
}

// The offset of 1000 belongs to the station word of the record, where this gate has 1017. The
// model is keyed by the real station number, so the new record sits under 17.
TEST_F(ParserFixture, StationStatusGateCreatesItsStation) {
  EXPECT_EQ(Parse("001:$ST17", 6), 0);
  ASSERT_NE(model.Station(1, 17), nullptr);
  EXPECT_EQ(model.Station(1, 1017), nullptr);
}

// Uses a model of its own in place of the fixture's, which already has island 1. Message 195 is
// reported before the missing island is noticed, so it comes ahead of the refusal 196, and the
// failed parse must leave no entry in the tag table.
TEST_F(ParserFixture, MissingIslandRecordRefusesTheStation) {
  Ey36Model bare;  // start-up has not created island 1
  GateParseRecord r = MakeRecord("001:5_12_AI", 3);
  EXPECT_EQ(SingleAddressParser(bare, r, Env()), 1);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{195, 196}));
  EXPECT_EQ(bare.tagTable.Count(), 0u);
}

// Turns the fixture's model into a Routel configuration with island 3 as the current one. The base
// class constructor runs first, so the model exists by the time these settings are made. The
// island needs both its bit in routelDefined and a record, since stations are created inside that
// record.
class RoutelParse : public ParserFixture {
 protected:
  RoutelParse() {
    model.routelConfiguration = true;
    model.routelDefined.set(3);
    model.CreateIsland(3);
    model.currentIsland = 3;
  }
};

TEST_F(RoutelParse, RoutelGatesAndIslands) {
  // Island 1 has a record from the fixture but no bit in routelDefined, and it is refused with 232
  // just like island 4. NOVANET again adds the island number: 32500 + 3 = 32503. The rows share
  // one model; the last is the only one that creates a station, so it alone expects 195.
  const ParseCase cases[] = {
      {"M_CONNECT", 0, 0, 1000, 141, K, K, K, {}},
      {"M_CONNECT", 7, 1, K, K, K, K, K, {278}},
      {"M_STATUS", 0, 0, 3000, 145, K, K, K, {}},
      {"M_STATUS", 5, 1, K, K, K, K, K, {280}},
      {"M_STATUS_ID", 7, 0, 3000, 146, K, K, K, {}},
      {"M_STATUS_ID", 0, 1, K, K, K, K, K, {282}},
      {"003:NUMCALLS", 5, 0, 1000, 150, 1000, 255, 32, {}},
      {"003:NUMCALLS", 4, 1, K, 144, K, 255, 32, {235}},
      {"003:NOVANET", 6, 0, 32503, 152, 1000, 255, 32, {}},
      {"004:5_12_AI", 3, 1, K, 144, K, 255, 32, {232}},
      {"000:5_12_AI", 3, 1, K, 144, K, 255, 32, {232}},
      {"001:5_12_AI", 3, 1, K, 144, K, 255, 32, {232}},
      {"003:5_12_AI", 3, 0, 5, 115, 12, 255, 32, {195}},  // no queue for a Routel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " type " + std::to_string(c.gateType));
    // The reporter collects across rows, so without this a row would also see the ids of the rows
    // before it.
    reporter.Clear();
    GateParseRecord r = MakeRecord(c.text, c.gateType);
    EXPECT_EQ(Parse(r), c.result);
    EXPECT_EQ(r.station, c.station);
    EXPECT_EQ(r.memoryType, c.memoryType);
    EXPECT_EQ(r.address, c.address);
    EXPECT_EQ(r.bit, c.bit);
    EXPECT_EQ(r.blockLimit, c.blockLimit);
    EXPECT_EQ(reporter.Ids(), c.messages);
  }
  // The station must exist after the last row even though it did not enter the queue.
  EXPECT_NE(model.Station(3, 5), nullptr);
  EXPECT_TRUE(IsStationQueueEmpty(model));
}

// The island appears as the number 4, while the quoted tag keeps its original "004".
TEST_F(RoutelParse, UndefinedIslandMessageNamesTheIsland) {
  EXPECT_EQ(Parse("004:5_12_AI", 3), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "VPIS3603: ParseTag() Failed. Tag: '004:5_12_AI'. Routel Island 4 not "
                         "defined"});
}

// The first three gates are refused with 274 whatever their form, among them M_CONNECT, which the
// same configuration accepts when the flag is off.
TEST_F(RoutelParse, IncomingCallsOnlyInstanceTakesOnlyTheStatusGates) {
  model.incomingCallsOnly = true;
  EXPECT_EQ(Parse("003:5_12_AI", 3), 1);
  EXPECT_EQ(Parse("$ALARM", 5), 1);
  EXPECT_EQ(Parse("M_CONNECT", 0), 1);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{274, 274, 274}));
  EXPECT_EQ(Parse("M_STATUS", 0), 0);
  EXPECT_EQ(Parse("M_STATUS_ID", 7), 0);
  // The reporter has not been cleared, so a count still at 3 shows that the two status gates added
  // no message.
  EXPECT_EQ(reporter.Ids().size(), 3u);
}

}  // namespace
}  // namespace ey36_test
