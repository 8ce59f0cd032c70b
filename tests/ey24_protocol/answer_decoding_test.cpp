/*
 * Feeds hand-built answer lines to the three decoders and checks the values, the result and the
 * ids of the reported messages. DecodeSingle takes one value out of an answer, DecodeBlock fills a
 * vector from a row of elements, and DecodeSpontaneous reads a line that a station sends by
 * itself. Answer and Elements build the frames for the first two, so the lengths the decoders
 * check follow from the data given. Only the counter block needs two calls in order, with the same
 * vector.
 */
#include "ey24/protocol/answer_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reporter_fixture.h"

namespace {

// An answer: "U012", address, two characters, data, then LF CR.
std::string Answer(const char* address, const std::string& data) {
  // With a two-character address the frame adds 10 characters to the data, so "4123 " makes an
  // answer of 15.
  return std::string("U012") + address + "@@" + data + "\n\r";
}

// A companion of -1 means that none is expected. When result is 1, value and companion are not
// compared.
struct SingleCase {
  int memoryType;
  int address;
  int bit;
  std::string answer;
  int result;
  int32_t value;
  int companion;
  const char* ids;
};

class DecodeSingleTable : public testing::TestWithParam<SingleCase> {};

TEST_P(DecodeSingleTable, Values) {
  const SingleCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  ey24::SingleValue v;
  // The request is station, type, address, number of elements and, for counters, which half is
  // asked for.
  const int rc = ey24::DecodeSingle({12, c.memoryType, c.address, 1, 0}, c.bit, c.answer, "gate",
                                    reporter, 1, v);
  EXPECT_EQ(rc, c.result) << c.answer;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.answer;
  if (rc == 0) {
    EXPECT_EQ(v.value, c.value) << c.answer;
    EXPECT_EQ(v.companionByte, c.companion) << c.answer;
  }
}

// A, e and q subtract 4000, so "4123" is 123 and "3990" is -10; V, G and F keep the number as it
// is. In "AB@@" the low four bits of A and B are 1 and 2, which gives 1 + 2 * 16 = 0x21; L takes
// the last two characters instead. Bit 5 of 0x21 is set and bit 1 is not. A counter is 12 * 10000
// + 3456 = 123456. The time program answer from 20 has 130 data characters, ten for each program
// up to 32.
INSTANTIATE_TEST_SUITE_P(
    Letters, DecodeSingleTable,
    testing::Values(SingleCase{'A', 5, -1, Answer("05", "4123 "), 0, 123, -1, ""},
                    SingleCase{'A', 5, -1, Answer("05", "3990 "), 0, -10, -1, ""},
                    SingleCase{'V', 5, -1, Answer("05", "4123 "), 0, 4123, -1, ""},
                    SingleCase{'G', 5, -1, Answer("05", "0042 "), 0, 42, -1, ""},
                    SingleCase{'F', 5, -1, Answer("05", "4123 "), 0, 4123, -1, ""},
                    SingleCase{'e', 5, -1, Answer("05", "4123 "), 0, 123, -1, ""},
                    SingleCase{'q', 5, -1, Answer("05", "5000 "), 0, 1000, -1, ""},
                    SingleCase{'A', 5, -1, Answer("05", "41x3 "), 1, 0, -1, "447"},
                    SingleCase{'F', 5, -1, Answer("05", "41x3 "), 1, 0, -1, "449"},
                    SingleCase{'e', 5, -1, Answer("05", "41x3 "), 1, 0, -1, "451"},
                    SingleCase{'A', 5, -1, Answer("05", "4123"), 1, 0, -1, "436"},
                    SingleCase{'B', 3, -1, Answer("03", "A@@@ "), 0, 1, -1, ""},
                    SingleCase{'B', 3, -1, Answer("03", "D@@@ "), 0, 0, -1, ""},
                    SingleCase{'B', 3, -1, Answer("03", "B@@@ "), 1, 0, -1, "446"},
                    SingleCase{'B', 3, -1, Answer("03", "Z@@@ "), 1, 0, -1, "445"},
                    SingleCase{'C', 3, -1, Answer("03", "KA@@ "), 0, -26, -1, ""},
                    SingleCase{'C', 3, -1, Answer("03", "JC@@ "), 0, -48, -1, ""},
                    SingleCase{'C', 3, -1, Answer("03", "a@@@ "), 1, 0, -1, "444"},
                    SingleCase{'E', 3, -1, Answer("03", "@@@C "), 0, 3, -1, ""},
                    SingleCase{'E', 3, -1, Answer("03", "@@@x "), 1, 0, -1, "437"},
                    SingleCase{'H', 5, -1, Answer("05", "AB@@ "), 0, 0x21, 0x21, ""},
                    SingleCase{'H', 5, 5, Answer("05", "AB@@ "), 0, 1, -1, ""},
                    SingleCase{'H', 5, 1, Answer("05", "AB@@ "), 0, 0, -1, ""},
                    SingleCase{'H', 5, -1, Answer("05", "AB@x "), 1, 0, -1, "439"},
                    SingleCase{'K', 5, -1, Answer("05", "AB@@ "), 0, 0x21, -1, ""},
                    SingleCase{'K', 5, -1, Answer("05", "AB@x "), 1, 0, -1, "442"},
                    SingleCase{'L', 5, -1, Answer("05", "@@AB "), 0, 0x21, -1, ""},
                    SingleCase{'L', 5, -1, Answer("05", "@@Ax "), 1, 0, -1, "443"},
                    SingleCase{'Y', 5, 0, Answer("05", "AB@@ "), 0, 0, -1, ""},
                    SingleCase{'Y', 5, 1, Answer("05", "AB@@ "), 0, 1, -1, ""},
                    SingleCase{'Y', 5, 1, Answer("05", "xB@@ "), 1, 0, -1, "438"},
                    SingleCase{'D', 3, -1, Answer("03", "@@@@ 4000 0012 3456 "), 0, 123456, -1, ""},
                    SingleCase{'D', 3, -1, Answer("03", "@@@@ 4000 0x12 3456 "), 1, 0, -1, "453"},
                    SingleCase{'D', 3, -1, Answer("03", "@@@@ 4000 0012 34x6 "), 1, 0, -1, "454"},
                    SingleCase{'Z', 17, -1, Answer("<0", "0630 2200" + std::string(151, '-')), 0,
                               6302200, -1, ""},
                    SingleCase{'Z', 20, -1, Answer("<6", "0630 2200" + std::string(121, '-')), 0,
                               6302200, -1, ""},
                    SingleCase{'Z', 20, -1, Answer("<6", "0630x2200" + std::string(121, '-')), 1, 0,
                               -1, "458"}));

// The answer lacks the space after its element, which makes it 14 characters instead of 15; the
// message gives both numbers.
TEST(Ey24DecodeSingle, LengthMessageText) {
  auto reporter = ey24_test::CatalogueReporter();
  ey24::SingleValue v;
  ey24::DecodeSingle({12, 'A', 5, 1, 0}, -1, Answer("05", "4123"), "012A05", reporter, 1, v);
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS2N01> StoreData() error, illegal reply length (14/15), gate '012A05'");
  EXPECT_EQ(reporter.Messages()[0].msgClass, 64);
}

// The space after the last element counts as well: an element of four characters takes five in the
// answer.
std::string Elements(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) s += i + " ";
  return s;
}

// Four elements of five characters and the frame of 10 make 30. The raw value 4000 stands for
// zero, so "3999" becomes -1.
TEST(Ey24DecodeBlock, AnalogBlockOfFour) {
  auto reporter = ey24_test::CatalogueReporter();
  std::vector<int32_t> e;
  std::size_t stored = 0;
  const std::string answer = Answer("80", Elements({"4001", "3999", "4000", "5000"}));
  ASSERT_EQ(answer.size(), 30u);
  EXPECT_EQ(ey24::DecodeBlock({12, 'A', 0, 4, 0}, answer, "b", reporter, 1, e, stored), 0);
  EXPECT_EQ(stored, 4u);
  EXPECT_EQ(e, (std::vector<int32_t>{1, -1, 0, 1000}));
}

TEST(Ey24DecodeBlock, HighAnalogBlockStopsAtAddress56) {
  auto reporter = ey24_test::CatalogueReporter();
  std::vector<int32_t> e;
  std::size_t stored = 0;
  std::vector<std::string> items(32, "4010");
  EXPECT_EQ(ey24::DecodeBlock({12, 'A', 40, 32, 0}, Answer("<0", Elements(items)), "b", reporter, 1,
                              e, stored),
            0);
  // Addresses 40 to 55 are stored, and the other 16 elements of the answer are passed over. The
  // vector is longer than that and holds 0 from index 16 on, so a caller must go by stored, not by
  // the size of e.
  EXPECT_EQ(stored, 16u);
  EXPECT_EQ(e[15], 10);
  EXPECT_EQ(e[16], 0);
}

TEST(Ey24DecodeBlock, CounterBlockCombinesBothHalves) {
  auto reporter = ey24_test::CatalogueReporter();
  std::vector<int32_t> e;
  std::size_t stored = 0;
  const std::string high = Answer("80", Elements({"0001", "0000", "0012", "9999"}));
  const std::string low = Answer("80", Elements({"0002", "0042", "3456", "9999"}));
  // The first call leaves the high half times 10000 in e and the second adds the low half: 1 *
  // 10000 + 2 = 10002. The low answer has no trace of the high digits, so e must be the same
  // vector in both calls.
  ASSERT_EQ(ey24::DecodeBlock({12, 'D', 0, 4, 0}, high, "b", reporter, 1, e, stored), 0);
  ASSERT_EQ(ey24::DecodeBlock({12, 'D', 0, 4, 1}, low, "b", reporter, 1, e, stored), 0);
  EXPECT_EQ(e, (std::vector<int32_t>{10002, 42, 123456, 99999999}));
}

TEST(Ey24DecodeBlock, LettersAndBadElements) {
  struct Case {
    int memoryType;
    std::vector<std::string> items;
    int result;
    std::vector<int32_t> values;
    const char* ids;
  };
  // A bad element is stored as 0 and its neighbours keep their values, while the result turns to
  // 1. Type B differs: its bad elements are reported as 464 and 465, yet the result stays 0. The D
  // row decodes a high half only, so "0001" gives 10000.
  const Case cases[] = {
      {'H', {"AB@@", "O@@@"}, 0, {0x21, 15}, ""},
      {'K', {"AB@@", "xx@@"}, 1, {0x21, 0}, "461"},
      {'L', {"AB@@", "x@@@"}, 1, {0x21, 0}, "462"},
      {'E', {"@@@B", "@@@x"}, 1, {2, 0}, "460"},
      {'B', {"A@@@", "Z@@@", "B@@@", "D@@@"}, 0, {1, 0, 0, 0}, "464,465"},
      {'C', {"KA@@", "?@@@"}, 1, {-26, 0}, "463"},
      {'F', {"0001", "x001"}, 1, {1, 0}, "468"},
      {'e', {"4001", "x001"}, 1, {1, 0}, "470"},
      {'D', {"0001", "x001"}, 1, {10000, 0}, "472"},
  };
  for (const Case& c : cases) {
    auto reporter = ey24_test::CatalogueReporter();
    std::vector<int32_t> e;
    std::size_t stored = 0;
    const uint32_t n = static_cast<uint32_t>(c.items.size());
    EXPECT_EQ(ey24::DecodeBlock({12, c.memoryType, 0, n, 0}, Answer("80", Elements(c.items)), "b",
                                reporter, 1, e, stored),
              c.result)
        << static_cast<char>(c.memoryType);
    EXPECT_EQ(e, c.values) << static_cast<char>(c.memoryType);
    EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << static_cast<char>(c.memoryType);
  }
}

// Sixteen elements of ten characters and the frame make 170. "0700 1900" is read as 700 * 10000 +
// 1900 = 7001900.
TEST(Ey24DecodeBlock, TimeProgramGroup) {
  auto reporter = ey24_test::CatalogueReporter();
  std::vector<int32_t> e;
  std::size_t stored = 0;
  std::string data;
  for (int i = 0; i < 16; ++i) data += (i == 1 ? "0700 1900" : "0000 0000") + std::string(" ");
  const std::string answer = Answer("<0", data);
  ASSERT_EQ(answer.size(), 170u);
  EXPECT_EQ(ey24::DecodeBlock({12, 'Z', 17, 16, 0}, answer, "b", reporter, 1, e, stored), 0);
  EXPECT_EQ(stored, 16u);
  EXPECT_EQ(e[1], 7001900);
  EXPECT_EQ(e[0], 0);
}

// One spontaneous line and what it should decode to. When ok is false only the message ids matter,
// and the other fields are fillers.
struct SpontCase {
  std::string line;
  bool ok;
  int byte;
  int code;
  int analog;   // -99999: none
  int counter;  // -1: none
  bool ack;
  const char* ids;
};

class SpontaneousTable : public testing::TestWithParam<SpontCase> {};

TEST_P(SpontaneousTable, Decodes) {
  const SpontCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  auto v = ey24::DecodeSpontaneous(c.line, reporter, 1);
  EXPECT_EQ(v.has_value(), c.ok) << c.line;
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.line;
  if (!v) return;
  EXPECT_EQ(v->byte, c.byte);
  EXPECT_EQ(v->code, c.code);
  // An empty optional is turned into a number outside the possible range: four digits less 4000
  // give -4000 to 5999, and a counter is not negative.
  EXPECT_EQ(v->analog ? int{*v->analog} : -99999, c.analog);
  EXPECT_EQ(v->counter.value_or(-1), c.counter);
  EXPECT_EQ(v->wantsAck, c.ack);
}

// For 'B' the expected code is 66 * 16 = 1056, modulo 64 that is 32, so -33; the line with "@@@@"
// expects 0, not -1. The last of the four characters decides about the acknowledgement: '@' wants
// one, 'B' does not. The line with three numbers carries both an analog value, 4000 - 4000 = 0,
// and the counter 123456. "U01205" ends before its data and gives 57.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SpontaneousTable,
    testing::Values(
        SpontCase{"U012053@AB@@ \n\r", true, 0x21, -((('B' * 16) % 64) + 1), -99999, -1, true, ""},
        SpontCase{"U012053@AB@B \n\r", true, 0x21, -((('B' * 16) % 64) + 1), -99999, -1, false, ""},
        SpontCase{"U012453@AB@@ 4123 \n\r", true, 0x21, -((('B' * 16) % 64) + 1), 123, -1, true,
                  ""},
        SpontCase{"U012073@@@@@ 4000 0012 3456 \n\r", true, 0, 0, 0, 123456, true, ""},
        SpontCase{"U012053@ax@@ \n\r", false, 0, 0, 0, 0, true, "21"},
        SpontCase{"U012453@AB@@ 41x3 \n\r", false, 0, 0, 0, 0, true, "29"},
        SpontCase{"U012453@a@@@ 4123 \n\r", false, 0, 0, 0, 0, true, "28"},
        SpontCase{"U012073@@@@@ 4000 0x12 3456 \n\r", false, 0, 0, 0, 0, true, "43"},
        SpontCase{"U012073@@@@@ 4000 0012 34x6 \n\r", false, 0, 0, 0, 0, true, "44"},
        SpontCase{"U012073@@@@@ 40x0 0012 3456 \n\r", false, 0, 0, 0, 0, true, "42"},
        SpontCase{"U01205\n\r", false, 0, 0, 0, 0, true, "57"}));

}  // namespace
