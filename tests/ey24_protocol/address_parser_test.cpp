/*
 * Runs gate address texts through the parser and checks the words it fills in, its result and the
 * ids of the messages it reports. Single addresses go through Parse and then the gate-type rule,
 * block addresses through Parse and then CheckBlock with a length. The last tests hand the parsed
 * words, together with the same text, to RegisterPoint and look at the entries in a
 * ReportPointTable. The tables of cases hold the rules, so a new address form is mostly a new row.
 * No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <string>

#include "ey24/protocol/address.h"
#include "reporter_fixture.h"

namespace {

using ey24::AddressWords;

// Appears in the message texts as the last digits of "VPIS2N03".
constexpr int kNn = 3;

// One row of the single-address tables. The words are compared only when result is 0, so refused
// rows leave them as {}.
struct ParseCase {
  const char* text;
  int gateType;
  int result;
  const char* ids;  // the messages reported, in order
  AddressWords words;
};

// Keeps the rows short. A bit of -1 means that the address names no single bit.
constexpr AddressWords W(int station, int memoryType, int address, int bit, int blockLimit) {
  return AddressWords{station, memoryType, address, bit, blockLimit};
}

// Parse, then the single parser's gate-type rule, as SingleAddressParser runs them.
int SingleParse(const char* text, int gateType, AddressWords& words,
                testing_support::RecordingReporter& reporter) {
  int rc = ey24::Parse(text, gateType, words, reporter, kNn);
  // A refusal by Parse is final, so its messages are not followed by a second complaint about the
  // gate type. Special memory types skip the gate-type rule here, and for them the result of Parse
  // alone counts.
  if (rc != 0 || ey24::IsSpecialMemoryType(words.memoryType)) return rc;
  return ey24::CheckSingleGateType(text, gateType, words, reporter, kNn);
}

class SingleParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(SingleParseTable, ResultMessagesAndWords) {
  const ParseCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  AddressWords words;
  EXPECT_EQ(SingleParse(c.text, c.gateType, words, reporter), c.result) << c.text;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.text;
  if (c.result == 0) {
    EXPECT_EQ(words.station, c.words.station) << c.text;
    EXPECT_EQ(words.memoryType, c.words.memoryType) << c.text;
    EXPECT_EQ(words.address, c.words.address) << c.text;
    EXPECT_EQ(words.bit, c.words.bit) << c.text;
    EXPECT_EQ(words.blockLimit, c.words.blockLimit) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, SingleParseTable,
    testing::Values(ParseCase{"012H05", 1, 0, "", W(12, 'H', 5, -1, 8)},
                    ParseCase{"012H053", 6, 0, "", W(12, 'H', 5, 3, 8)},
                    ParseCase{"012H05:@2", 1, 0, "", W(12, 'H', 5, -1, 8)},
                    ParseCase{"012H053:@2", 6, 0, "", W(12, 'H', 5, 3, 8)},
                    ParseCase{"012H45:@1:bA@", 0, 0, "", W(12, 'H', 45, -1, 8)},
                    ParseCase{"012H457:@1:bB@", 6, 0, "", W(12, 'H', 45, 7, 8)},
                    ParseCase{"012Y050", 6, 0, "", W(12, 'Y', 5, 0, 8)},
                    ParseCase{"012Y057:@3", 6, 0, "", W(12, 'Y', 5, 7, 8)},
                    ParseCase{"012Y401:@0xxxx", 6, 0, "", W(12, 'Y', 40, 1, 8)},
                    ParseCase{"012B07", 6, 0, "", W(12, 'B', 7, -1, 1)},
                    ParseCase{"???B07", 6, 0, "", W(12345, 'B', 7, -1, 1)},
                    ParseCase{"012E03", 2, 0, "", W(12, 'E', 3, -1, 16)},
                    ParseCase{"012C03", 1, 0, "", W(12, 'C', 3, -1, 16)},
                    ParseCase{"012C03:@1", 1, 0, "", W(12, 'C', 3, -1, 16)},
                    ParseCase{"012C41:@1:bC@", 1, 0, "", W(12, 'C', 41, -1, 16)},
                    ParseCase{"012A05", 1, 0, "", W(12, 'A', 5, -1, 16)},
                    ParseCase{"012A05:@2:C0100", 1, 0, "", W(12, 'A', 5, -1, 16)},
                    ParseCase{"012A45:@2:C0100:bB@", 1, 0, "", W(12, 'A', 45, -1, 16)},
                    ParseCase{"012F31", 0, 0, "", W(12, 'F', 31, -1, 16)},
                    ParseCase{"012w55", 2, 0, "", W(12, 'w', 55, -1, 16)},
                    ParseCase{"012V40", 0, 0, "", W(12, 'V', 40, -1, 16)},
                    ParseCase{"012K31", 0, 0, "", W(12, 'K', 31, -1, 16)},
                    ParseCase{"012l07", 0, 0, "", W(12, 'l', 7, -1, 16)},
                    ParseCase{"012D07", 4, 0, "", W(12, 'D', 7, -1, 32)},
                    ParseCase{"012D07:@1:F6000:G86", 5, 0, "", W(12, 'D', 7, -1, 32)},
                    ParseCase{"012D44:@1:F0010:G01:bA@", 5, 0, "", W(12, 'D', 44, -1, 32)},
                    ParseCase{"012Z017", 4, 0, "", W(12, 'Z', 17, -1, 32)},
                    ParseCase{"???T", 0, 0, "", W(12345, 'T', 0, -1, 16)},
                    ParseCase{"012S", 0, 0, "", W(1000, 'S', 12, -1, 16)},
                    ParseCase{"012R", 0, 0, "", W(1000, 'R', 0, -1, 16)},
                    ParseCase{"D07", 7, 0, "", W(1000, 1107, 0, -1, 16)},
                    ParseCase{"!A", 6, 0, "", W(1000, 1002, 0, -1, 1)},
                    ParseCase{"!W", 6, 0, "", W(1000, 1004, 0, -1, 1)},
                    ParseCase{"!I", 7, 0, "", W(1000, 1001, 0, -1, 16)},
                    ParseCase{"!0", 7, 0, "", W(1000, 6, 0, -1, 16)},
                    ParseCase{"!4", 7, 0, "", W(1000, 5, 0, -1, 16)},
                    ParseCase{"012HI", 7, 0, "", W(12, 333, 12, -1, 16)},
                    ParseCase{"012A10HI", 1, 0, "", W(12, 555, 10, -1, 16)},
                    ParseCase{"012H305HI", 6, 0, "", W(12, 555, 30, 5, 16)}));

// Many rows sit right beside an accepted one, to pin a limit: F31 passes and F32 gives 374, F6000
// passes and F6001 gives 396, G86 passes and G87 gives 398. The gate type alone can decide too:
// "012H053" passes with 6 and gives 274 with 1. An empty id list means a refusal without a
// message, as for "012B07" with gate type 1 or "!X"; result 1 is then the only sign of it.
INSTANTIATE_TEST_SUITE_P(
    Refused, SingleParseTable,
    testing::Values(
        ParseCase{"012H053", 1, 1, "274", {}}, ParseCase{"012H35", 1, 1, "301", {}},
        ParseCase{"012H5", 1, 1, "322", {}}, ParseCase{"012H05:", 1, 1, "304", {}},
        ParseCase{"012H058", 6, 1, "303", {}}, ParseCase{"012H45:@2", 1, 1, "305", {}},
        ParseCase{"012H05::2", 1, 1, "307", {}}, ParseCase{"012H05:@ ", 1, 1, "306", {}},
        ParseCase{"012H453:@2", 6, 1, "308", {}}, ParseCase{"012H05:@1:bA@", 1, 1, "313", {}},
        ParseCase{"012H45:@1:bD@", 1, 1, "316", {}}, ParseCase{"012H45:@1:xA@", 1, 1, "316", {}},
        ParseCase{"012H058:@1abcd", 6, 1, "317", {}}, ParseCase{"012H458:@1abcd", 6, 1, "321", {}},
        ParseCase{"???H05", 1, 1, "299", {}}, ParseCase{"012Y05", 6, 1, "339", {}},
        ParseCase{"012Y05:", 6, 1, "328", {}}, ParseCase{"012Y059", 6, 1, "327", {}},
        ParseCase{"???Y050", 6, 1, "323", {}}, ParseCase{"012Y36", 6, 1, "325", {}},
        ParseCase{"012B07", 1, 1, "", {}}, ParseCase{"012B40", 6, 1, "344", {}},
        ParseCase{"012B07:@1", 6, 1, "345", {}}, ParseCase{"012E7", 0, 1, "342", {}},
        ParseCase{"012E60", 0, 1, "341", {}}, ParseCase{"???C03:@1", 1, 1, "352", {}},
        ParseCase{"012C45:@1", 1, 1, "355", {}}, ParseCase{"012C03:@1:bA@", 1, 1, "356", {}},
        ParseCase{"012C41:@1:bA ", 1, 1, "357", {}}, ParseCase{"012C03:@", 1, 1, "358", {}},
        ParseCase{"012C03", 0, 1, "272", {}}, ParseCase{"???A05", 1, 1, "359", {}},
        ParseCase{"012A05:@2:C0100", 0, 1, "272", {}},
        ParseCase{"012A05:@2:C01x0", 1, 1, "365", {}},
        ParseCase{"012A05:@2:X0100", 1, 1, "367", {}},
        ParseCase{"012A45:@2:C0100", 1, 1, "364", {}},
        ParseCase{"012A05:@2:C0100:bA@", 1, 1, "368", {}},
        ParseCase{"012A45:@2:C01x0:bA@", 1, 1, "369", {}},
        ParseCase{"012A45:@2:C0100:bZ@", 1, 1, "371", {}}, ParseCase{"012A0", 1, 1, "372", {}},
        ParseCase{"012F32", 0, 1, "374", {}}, ParseCase{"012F3", 0, 1, "375", {}},
        ParseCase{"012K35", 0, 1, "378", {}}, ParseCase{"012K45", 0, 1, "376", {}},
        ParseCase{"012G56", 0, 1, "378", {}}, ParseCase{"012G", 0, 1, "377", {}},
        ParseCase{"???l05", 0, 1, "380", {}}, ParseCase{"???u05", 0, 1, "385", {}},
        ParseCase{"012q60", 0, 1, "387", {}}, ParseCase{"012D07", 1, 1, "275", {}},
        ParseCase{"???D07:@1:F6000:G86", 5, 1, "391", {}},
        ParseCase{"012D07:@1:F6001:G86", 5, 1, "396", {}},
        ParseCase{"012D07:@1:F60x1:G86", 5, 1, "395", {}},
        ParseCase{"012D07:@1:F6000:G96", 5, 1, "397", {}},
        ParseCase{"012D07:@1:F6000:G87", 5, 1, "398", {}},
        ParseCase{"012D07:@1:F6000;G86", 5, 1, "399", {}},
        ParseCase{"012D44:@1:F0010:G01:bA-", 5, 1, "405", {}},
        ParseCase{"012D07:@1:F0010:G01:bA@", 5, 1, "400", {}}, ParseCase{"012D0", 5, 1, "406", {}},
        ParseCase{"012Z129", 4, 1, "408", {}}, ParseCase{"012Z000", 4, 1, "408", {}},
        ParseCase{"012Z01", 4, 1, "409", {}}, ParseCase{"012T1", 0, 1, "410", {}},
        ParseCase{"???S", 0, 1, "411", {}}, ParseCase{"???R", 0, 1, "413", {}},
        ParseCase{"012R0", 0, 1, "414", {}}, ParseCase{"012X05", 1, 1, "294", {}},
        ParseCase{"A12H05", 1, 1, "294", {}}, ParseCase{"D32", 7, 1, "296", {}},
        ParseCase{"D007", 7, 1, "295", {}}, ParseCase{"D07", 1, 1, "", {}},
        ParseCase{"!A", 7, 1, "", {}}, ParseCase{"!X", 7, 1, "", {}},
        ParseCase{"!Xyz", 7, 1, "", {}}, ParseCase{"D0x", 7, 1, "296", {}},
        ParseCase{"!5", 7, 1, "", {}}, ParseCase{"012HI", 1, 1, "", {}},
        ParseCase{"012A10HI", 6, 1, "", {}}, ParseCase{"", 0, 1, "297", {}},
        ParseCase{"012", 0, 1, "415", {}}));

TEST(Ey24Parse, RefusalTextsNameTheAddressAndValue) {
  struct Case {
    const char* text;
    int gateType;
    const char* message;
  };
  // The character position in a message counts from one: in "012X05" the X is number 4. The quoted
  // values are the parsed numbers, such as 35 from "012H35" and bit 9 from "012H059".
  const Case cases[] = {
      {"012H35", 1, "VPIS2N03> Parse() error, dig. signal address 35 out of range in '012H35'"},
      {"012X05", 1, "VPIS2N03> Parse() error, illegal character 4 in '012X05'"},
      {"D32", 7, "VPIS2N03> Parse() error, illegal DW number 32 in 'D32'"},
      {"???A05", 1,
       "VPIS2N03> Parse() error, can't be broadcast plc address for type 'A' in '???A05'"},
      {"012Z200", 4, "VPIS2N03> Parse() error, time program number 200 out of range in '012Z200'"},
      {"012H059", 6, "VPIS2N03> Parse() error, bit number 9 dig. signal out of range in '012H059'"},
      {"012H053", 1, "VPIS2N03> SingleParse() error, gate type should be DIGITAL, gate '012H053'"},
  };
  for (const Case& c : cases) {
    auto reporter = ey24_test::CatalogueReporter();
    AddressWords words;
    SingleParse(c.text, c.gateType, words, reporter);
    // Exactly one message is expected for each refusal. The check must come before Messages()[0]
    // is read, and a failure here also ends the remaining cases.
    ASSERT_EQ(reporter.Messages().size(), 1u) << c.text;
    EXPECT_EQ(reporter.Messages()[0].text, c.message);
    EXPECT_EQ(reporter.Messages()[0].msgClass, 32);
  }
}

// The text is 15 + 400 = 415 characters long, so a message below 400 cannot contain it whole. The
// id is 372, the same as for the too short "012A0".
TEST(Ey24Parse, OverlongTextIsCutInItsMessage) {
  const std::string text = "012A05:@2:C0100" + std::string(400, 'x');
  auto reporter = ey24_test::CatalogueReporter();
  AddressWords words;
  EXPECT_EQ(ey24::Parse(text, 1, words, reporter, kNn), 1);
  ASSERT_EQ(reporter.Ids(), std::vector<int>{372});
  EXPECT_LT(reporter.Messages()[0].text.size(), 400u);
}

struct BlockCase {
  const char* text;
  int gateType;
  uint32_t length;
  int result;
  const char* ids;
};

class BlockParseTable : public testing::TestWithParam<BlockCase> {};

TEST_P(BlockParseTable, Rules) {
  const BlockCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  AddressWords words;
  int rc = ey24::Parse(c.text, c.gateType, words, reporter, kNn);
  // CheckBlock relies on words that Parse has filled in, so it runs only after a 0. The length is
  // known to CheckBlock alone.
  if (rc == 0) rc = ey24::CheckBlock(c.text, c.length, words, reporter, kNn);
  EXPECT_EQ(rc, c.result) << c.text;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.text;
}

// Start and length are judged together: 16 time programs may start at 17 but not at 18, and 32
// analog values may start at 00 or 40 but not at 05. The blockLimit word is no ceiling for the
// length, since type A carries 16 in the table above and still passes with 32. Result 2 with
// message 292 is kept apart from the plain refusal 1, so callers can tell the two.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockParseTable,
    testing::Values(BlockCase{"012Z017", 4, 16, 0, ""}, BlockCase{"012Z018", 4, 16, 1, "287"},
                    BlockCase{"012Z001", 4, 32, 1, "288"}, BlockCase{"012A00", 0, 32, 0, ""},
                    BlockCase{"012A40", 0, 32, 0, ""}, BlockCase{"012D00", 4, 32, 0, ""},
                    BlockCase{"012A05", 0, 32, 1, "285"}, BlockCase{"012H00", 0, 16, 1, "286"},
                    BlockCase{"012H001", 6, 32, 1, "284"}, BlockCase{"???T", 0, 32, 1, "289"},
                    BlockCase{"012S", 0, 32, 1, "290"}, BlockCase{"012R", 0, 32, 1, "291"},
                    BlockCase{"012E00", 0, 32, 2, "292"}, BlockCase{"!I", 7, 32, 2, "292"}));

TEST(Ey24ReportPoints, AnalogPointWithItsParameters) {
  ey24::ReportPointTable table;
  auto reporter = ey24_test::CatalogueReporter();
  AddressWords words;
  ASSERT_EQ(ey24::Parse("012A05:@2:C0100", 1, words, reporter, kNn), 0);
  ASSERT_TRUE(ey24::RegisterPoint(table, "012A05:@2:C0100", words, 77));
  // The parameters come from the text, not from the words: "@2" gives eParam 2 and "C0100" gives
  // vvvv 100. Without a "b" part the letter stays 0.
  const ey24::ReportPoint* p = table.Find(12, ey24::kClassAnalog, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->configured, 1);
  EXPECT_EQ(p->gateId, 77u);
  EXPECT_EQ(p->eParam, 2);
  EXPECT_EQ(p->vvvv, 100);
  EXPECT_EQ(p->form, 15);
  EXPECT_EQ(p->bLetter, 0);
  // Registering one analog point makes no other station known and creates no counter entry at the
  // same address.
  EXPECT_FALSE(table.HasStation(13));
  EXPECT_EQ(table.Find(12, ey24::kClassCounter, 5), nullptr);
}

TEST(Ey24ReportPoints, CounterAndDigitalParameters) {
  // One table serves the whole list, which works because no address from 40 up occurs twice. Two
  // rows sharing such an address could merge, as the next test shows, and disturb each other.
  ey24::ReportPointTable table;
  auto reporter = ey24_test::CatalogueReporter();
  struct Case {
    const char* text;
    int gateType;
    int pointClass;
    int address;
    int e;
    int ffff;
    int gg;
    char letter;
  };
  // In the first row "F0010" gives 10, "G01" gives 1 and "bA@" gives 'A'. H and Y addresses share
  // the digital signal class, and the bit is not part of the key: "012Y477" is found at address
  // 47. Parts missing from a text are expected as 0.
  const Case cases[] = {
      {"012D44:@1:F0010:G01:bA@", 5, ey24::kClassCounter, 44, 1, 10, 1, 'A'},
      {"012D07:@3:F6000:G86", 5, ey24::kClassCounter, 7, 3, 6000, 86, 0},
      {"012H053:@2", 6, ey24::kClassDigitalSignal, 5, 2, 0, 0, 0},
      {"012H46:@1:bC@", 0, ey24::kClassDigitalSignal, 46, 1, 0, 0, 'C'},
      {"012Y477:@0:bB@", 6, ey24::kClassDigitalSignal, 47, 0, 0, 0, 'B'},
      {"012C41:@1:bC@", 1, ey24::kClassDigitalCommand, 41, 1, 0, 0, 'C'},
  };
  for (const Case& c : cases) {
    AddressWords words;
    ASSERT_EQ(ey24::Parse(c.text, c.gateType, words, reporter, kNn), 0) << c.text;
    ASSERT_TRUE(ey24::RegisterPoint(table, c.text, words, 1)) << c.text;
    const ey24::ReportPoint* p = table.Find(12, c.pointClass, c.address);
    ASSERT_NE(p, nullptr) << c.text;
    EXPECT_EQ(p->eParam, c.e) << c.text;
    EXPECT_EQ(p->ffff, c.ffff) << c.text;
    EXPECT_EQ(p->gg, c.gg) << c.text;
    EXPECT_EQ(p->bLetter, c.letter) << c.text;
  }
}

// An address such as 45 can be named by an analog and a digital gate. The two are merged into the
// analog entry, which takes the smaller E, here 1 out of 3 and 1, and the letter 'B' that came
// with it.
TEST(Ey24ReportPoints, HighAddressNamedTwiceKeepsOneEntryWithTheSmallerE) {
  ey24::ReportPointTable table;
  auto reporter = ey24_test::CatalogueReporter();
  AddressWords a;
  ASSERT_EQ(ey24::Parse("012A45:@3:C0100:bA@", 1, a, reporter, kNn), 0);
  ey24::RegisterPoint(table, "012A45:@3:C0100:bA@", a, 1);
  AddressWords h;
  ASSERT_EQ(ey24::Parse("012H45:@1:bB@", 0, h, reporter, kNn), 0);
  ey24::RegisterPoint(table, "012H45:@1:bB@", h, 2);
  // Both entries are looked up after the second registration, so they show the merged state.
  const ey24::ReportPoint* analog = table.Find(12, ey24::kClassAnalog, 45);
  const ey24::ReportPoint* digital = table.Find(12, ey24::kClassDigitalSignal, 45);
  EXPECT_EQ(analog->configured, 1);
  EXPECT_EQ(analog->eParam, 1);
  EXPECT_EQ(analog->bLetter, 'B');
  // The digital entry can still be found; only its configured mark is 0. Code that walks the table
  // has to test the mark, not just the pointer.
  EXPECT_EQ(digital->configured, 0);

  // The other way round: the analog point registered last takes over the digital one.
  ey24::ReportPointTable second;
  // The words parsed above are used again in reverse order. A new table is needed, since the first
  // one already holds the merged entry.
  ey24::RegisterPoint(second, "012H45:@1:bB@", h, 2);
  ey24::RegisterPoint(second, "012A45:@3:C0100:bA@", a, 1);
  EXPECT_EQ(second.Find(12, ey24::kClassDigitalSignal, 45)->configured, 0);
  EXPECT_EQ(second.Find(12, ey24::kClassAnalog, 45)->configured, 1);
  // E and letter still come from the digital text, although its own entry is no longer configured.
  EXPECT_EQ(second.Find(12, ey24::kClassAnalog, 45)->eParam, 1);
  EXPECT_EQ(second.Find(12, ey24::kClassAnalog, 45)->bLetter, 'B');
}

// The station number alone does not decide. 12345 and 1000 are no real stations and are left out,
// but the T address is left out too, although it names station 12.
TEST(Ey24ReportPoints, StationMarksLeaveOutDriverAndBroadcastGates) {
  EXPECT_TRUE(ey24::MarksStation(W(12, 'H', 5, -1, 8)));
  EXPECT_FALSE(ey24::MarksStation(W(12345, 'B', 5, -1, 1)));
  EXPECT_FALSE(ey24::MarksStation(W(1000, 'S', 12, -1, 16)));
  EXPECT_FALSE(ey24::MarksStation(W(12, 'T', 0, -1, 16)));
}

}  // namespace
