/*
 * Pins command telegrams byte for byte and then lets the simulated router parse them. In the usual
 * form a telegram is four 55 bytes, a page header, data words from DW0 on, each behind a delimiter
 * that counts up, and a three-byte trailer naming the next page. Header() renders everything up to
 * DW15, so the expected texts mostly state just the words from DW16 on. Other tests cover what
 * goes into those words: output codes, scaled analog values, words parsed from text, and the
 * target words for spontaneous responses with the rules that choose them.
 */
#include "ey36/commands/command_builders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "ey36/commands/spontan_target.h"
#include "ey36/memory_type.h"
#include "hex_text.h"
#include "sim/router291/router291.h"

namespace {

using ey36::CommandPageSlot;
using ey36::DataWord;
using ey36::RequestRecord;
using ey36::SpontanTarget;
using testing_support::Hex;
using testing_support::ToHex;

// The first number is the page the command is written to, the second the next page, which goes
// into the trailer.
constexpr CommandPageSlot kSlot{5, 6};
// Goes out low byte first, so DW16 reads 00 00 01 7C.
constexpr uint16_t kPc = 31745;  // 0x7C01

// The fixed header of a command page as the page layout gives it, with L, E and R filled in.
std::string Header(uint8_t page, uint8_t lengthCode, uint8_t extension, uint8_t routeCode) {
  // The text stands for 88 bytes. DWn starts at offset 9 + 5n with its delimiter n + 1 just before
  // it, so L is byte 0 of DW2 at offset 19, the extension byte 2 of DW2 at 21, and the route code
  // byte 2 of DW6 at 41. Its 263 characters and the terminator fit the array; snprintf would cut a
  // longer text off silently.
  char text[400];
  std::snprintf(text, sizeof text,
                "55 55 55 55 F0 00 %02X 00 01 FF 00 00 00 02 00 00 00 00 03 %02X 00 %02X 00 "
                "04 00 00 00 00 05 00 00 00 00 06 00 00 00 00 07 00 00 %02X 00 "
                "08 00 00 00 00 09 00 00 00 00 0A 00 00 00 00 0B 00 00 00 00 0C 00 00 00 00 "
                "0D 00 00 00 00 0E 00 00 00 00 0F 00 00 00 00 10 00 00 00 00",
                page, lengthCode, extension, routeCode);
  return text;
}

RequestRecord Record(uint8_t dw, uint8_t mfa, uint16_t station, uint8_t type = 0,
                     uint16_t count = 1) {
  RequestRecord r;
  r.dw = dw;
  r.mfa = mfa;
  r.station = station;
  r.requestType = type;
  r.itemCount = count;
  return r;
}

TEST(CommandTelegram, ReadRequestIsByteExact) {
  // DW17 ends in the count 01 and the type 40; DW18 holds data word 06, MFA 0C and station 1234 as
  // D2 04. The trailer follows from the running count: 0x14 with 0x80 set gives 94, then comes the
  // next page 06, then 0x15 with 0xC0 set gives D5. One more word moves both marks up by one.
  const auto bytes = ey36::BuildReadRequest(kSlot, kPc, Record(6, 12, 1234, 0x40, 1), 9);
  EXPECT_EQ(ToHex(bytes),
            "55 55 55 55 F0 00 05 00 01 FF 00 00 00 02 00 00 00 00 03 03 00 00 00 "
            "04 00 00 00 00 05 00 00 00 00 06 00 00 00 00 07 00 00 09 00 "
            "08 00 00 00 00 09 00 00 00 00 0A 00 00 00 00 0B 00 00 00 00 0C 00 00 00 00 "
            "0D 00 00 00 00 0E 00 00 00 00 0F 00 00 00 00 10 00 00 00 00 "
            "11 00 00 01 7C 12 00 00 01 40 13 06 0C D2 04 94 06 D5");
  EXPECT_EQ(bytes[88], 0x11);
  EXPECT_EQ(bytes[89], 0x00) << "DW16 starts at offset 89";
}

struct BuildCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string header;
  std::string payload;  // from DW16's delimiter to the end
};

std::vector<BuildCase> BuildCases() {
  const DataWord v1{0x02, 0x00, 0x00, 0xC0};
  const DataWord v2{0x11, 0x22, 0x33, 0x44};
  // The dw of 3 shows which builder uses it: WriteItems sends 03, while WriteDW10 puts 0A in its
  // place.
  RequestRecord withValue = Record(3, 12, 1234);
  withValue.value = v2;
  std::vector<BuildCase> cases;
  // The count 0x105 goes out as 05, since it has a single byte beside the type 41. The route code
  // 5 comes from the caller; the other builders in this table take none and send 9.
  cases.push_back({"ReadRequestSemaphoreRoute",
                   ey36::BuildReadRequest({63, 2}, kPc, Record(6, 60, 7, 0x41, 0x105), 5),
                   Header(63, 3, 0, 5), "11 00 00 01 7C 12 00 00 05 41 13 06 3C 07 00 94 02 D5"});
  // Station 1234 is 0x04D2. Here its high byte also carries 0x80, giving D2 84 where a read has D2
  // 04. The enable for a single MFA further down keeps D2 04.
  cases.push_back({"WriteValueToHardware",
                   ey36::BuildWriteValueToHardware(kSlot, kPc, 8, 12, 1234, v1), Header(5, 4, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 02 13 08 0C D2 84 14 02 00 00 C0 95 06 D6"});
  // One telegram writes three words of the same MFA as pairs of address and value: v1 to DW6, v2
  // to DW7 and the station's zero, 00 00 00 80, to DW10. L is 8 for the words DW16 to DW23.
  cases.push_back({"TripleWrite", ey36::BuildTripleWrite(kSlot, kPc, 12, 1234, v1, v2, false),
                   Header(5, 8, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 02 13 06 0C D2 84 14 02 00 00 C0 15 07 0C D2 84 "
                   "16 11 22 33 44 17 0A 0C D2 84 18 00 00 00 80 99 06 DA"});
  // The flag moves just the address of the zero, from DW10 to DW5.
  cases.push_back({"TripleWriteTimerOutput",
                   ey36::BuildTripleWrite(kSlot, kPc, 12, 1234, v1, v2, true), Header(5, 8, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 02 13 06 0C D2 84 14 02 00 00 C0 15 07 0C D2 84 "
                   "16 11 22 33 44 17 05 0C D2 84 18 00 00 00 80 99 06 DA"});
  cases.push_back({"WriteDW10", ey36::BuildWriteDW10(kSlot, kPc, withValue), Header(5, 4, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 00 13 0A 0C D2 84 14 11 22 33 44 95 06 D6"});
  cases.push_back({"WriteItemsOneValue", ey36::BuildWriteItems(kSlot, kPc, withValue, {&v2, 1}),
                   Header(5, 4, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 00 13 03 0C D2 84 14 11 22 33 44 95 06 D6"});
  cases.push_back(
      {"EnableOneMfaRouter",
       ey36::BuildEnableUnsolResponseFromMfa(kSlot, kPc, false, 12, 1234,
                                             ey36::SpontanTargetDw(SpontanTarget::kT1, false, kPc)),
       Header(5, 4, 0, 9), "11 00 00 01 7C 12 00 00 00 01 13 23 0C D2 04 14 00 04 01 41 95 06 D6"});
  // For a Routel the target word is written to DW34 (22 hex) of the MFA, for a Router to DW35 (23
  // hex).
  cases.push_back(
      {"EnableOneMfaRoutel",
       ey36::BuildEnableUnsolResponseFromMfa(
           kSlot, 0x7F01, true, 12, 1234, ey36::SpontanTargetDw(SpontanTarget::kT1, true, 0x7F01)),
       Header(5, 4, 0, 9), "11 00 00 01 7F 12 00 00 00 01 13 22 0C D2 04 14 23 00 05 00 95 06 D6"});
  // The second MFA gets an all-zero word, the same one kNone produces. Each MFA adds an address
  // and a value word, so L is 2 + 2 × 2 = 6.
  const ey36::MfaTargetDw mfas[] = {{12, ey36::SpontanTargetDw(SpontanTarget::kT3, false, kPc)},
                                    {13, DataWord{}}};
  cases.push_back({"EnableMfas",
                   ey36::BuildEnableUnsolResponsesFromMfas(kSlot, kPc, false, 1234, mfas),
                   Header(5, 6, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 02 13 23 0C D2 84 14 00 20 01 44 "
                   "15 23 0D D2 84 16 00 00 00 00 97 06 D8"});
  // 1 January 1996 00:00:00 packs to 00 00 42 00.
  cases.push_back({"PcDateTimeToAllStations", ey36::BuildWritePcDateTime(kSlot, kPc, 0x00420000),
                   Header(5, 4, 0, 9),
                   "11 00 00 01 7C 12 00 00 00 00 13 06 3C 00 7D 14 00 00 42 00 95 06 D6"});
  return cases;
}

class CommandBuildTest : public testing::TestWithParam<BuildCase> {};

TEST_P(CommandBuildTest, IsByteExact) {
  const BuildCase& c = GetParam();
  EXPECT_EQ(ToHex(c.bytes), c.header + " " + c.payload);
}

// BuildCases() runs while the tests are being registered, so a builder that crashes there stops
// the whole program instead of failing one case.
INSTANTIATE_TEST_SUITE_P(Commands, CommandBuildTest, testing::ValuesIn(BuildCases()),
                         [](const auto& info) { return info.param.name; });

TEST(CommandTelegram, HistoryRequestWindow) {
  const auto bytes =
      ey36::BuildReadHistoryRequest(kSlot, kPc, Record(4, 12, 1234, 0x62), 0x00420000, 0x00440000);
  // 88 header bytes, 35 words from DW16 to DW50 with their delimiters, and the trailer: 88 + 175 +
  // 3.
  ASSERT_EQ(bytes.size(), 266u);
  // L stays 4 although the words run on to DW50. The extension byte is FF here, where the table
  // above has 0.
  EXPECT_EQ(ToHex(std::span(bytes).first(88)), Header(5, 4, 0xFF, 9));
  EXPECT_EQ(ToHex(std::span(bytes).subspan(88, 20)),
            "11 00 00 01 7C 12 00 00 00 62 13 04 0C D2 84 14 00 00 42 00");
  EXPECT_EQ(ToHex(std::span(bytes).subspan(183, 5)), "24 00 00 44 00") << "DW35 holds the end";
  // After DW20 … DW34 the delimiters run 16 … 24, after DW36 … DW50 26 … 34, the last with 0x80.
  for (int dw = 20; dw <= 50; ++dw) {
    // DW35 is not zero: it holds the end of the window.
    if (dw == 35) continue;
    const std::size_t at = 89 + 5 * (dw - 16);
    EXPECT_EQ(ToHex(std::span(bytes).subspan(at, 4)), "00 00 00 00") << "DW" << dw;
    const uint8_t after = bytes[at + 4];
    EXPECT_EQ(after, dw == 50 ? 0xB4 : dw + 2) << "after DW" << dw;
  }
  EXPECT_EQ(ToHex(std::span(bytes).last(3)), "B4 06 F5");
}

TEST(CommandTelegram, WriteItemsCountsDelimitersOnPast63) {
  std::vector<DataWord> values;
  for (int i = 0; i < 50; ++i) values.push_back({uint8_t(i), 0, 0, 0});  // DW19 … DW68
  const auto bytes = ey36::BuildWriteItems(kSlot, kPc, Record(1, 12, 1234), values);
  ASSERT_EQ(bytes.size(), 88u + 53u * 5u + 3u);
  EXPECT_EQ(bytes[18 + 1], 53) << "L is n + 3";
  // The count has six bits: the delimiter before DWn is (n + 1) mod 64, so DW63 starts again at
  // 00. A plain 64 would set bit 0x40, which is not part of the count. After DW68 the count is 70
  // - 64 = 6, so the trailer has 86 and then C7.
  const auto before = [&](int dw) { return bytes[88 + 5 * (dw - 16)]; };
  EXPECT_EQ(before(19), 0x14);
  EXPECT_EQ(before(61), 0x3E);
  EXPECT_EQ(before(62), 0x3F);
  EXPECT_EQ(before(63), 0x00);
  EXPECT_EQ(before(64), 0x01);
  EXPECT_EQ(ToHex(std::span(bytes).last(3)), "86 06 C7");
}

TEST(CommandTelegram, WriteItemsRefusesWhatExceedsTheTransmitBuffer) {
  // 578 values make 88 + 5 × 581 + 3 = 2996 bytes. One more would make 3001, and the builder then
  // returns an empty telegram, not a shortened one, so a caller has to test for empty.
  const std::vector<DataWord> fits(578), tooMany(579);
  EXPECT_EQ(ey36::BuildWriteItems(kSlot, kPc, Record(1, 1, 1), fits).size(), 2996u);
  EXPECT_TRUE(ey36::BuildWriteItems(kSlot, kPc, Record(1, 1, 1), tooMany).empty());
}

RequestRecord CollectRecord(int items) {
  RequestRecord r = Record(0, 0, 1234, 0x43, uint16_t(items));
  // Fills at most 33 entries, so a case can ask for 34 items without a 34th entry being written.
  // The three lists start at different numbers, which makes a mixed-up field visible.
  for (int i = 0; i < items && i < 33; ++i) {
    r.itemDws[i] = uint8_t(3 + i);
    r.itemMfas[i] = uint8_t(10 + i);
    r.itemDataTypes[i] = uint16_t(115 + i);
  }
  return r;
}

TEST(MultiRandomCollect, FourItemsAreSentAsFive) {
  RequestRecord record = CollectRecord(4);
  // The first item shares DW18 with the station and each later word holds two, so an even count
  // leaves half a word open. The builder fills it by repeating the last item, which is why 86 0D
  // stands twice. Each item's data word carries 0x80: DW3 goes out as 83. The record is changed in
  // place, so its lists match what was sent.
  const auto bytes = ey36::BuildMultiRandomCollect(kSlot, kPc, record);
  EXPECT_EQ(ToHex(bytes), Header(5, 5, 0, 9) +
                              " 11 00 00 01 7C 12 00 00 00 43 13 83 0A D2 84 "
                              "14 84 0B 85 0C 15 86 0D 86 0D 96 06 D7");
  EXPECT_EQ(record.itemCount, 5);
  EXPECT_EQ(record.itemDws[4], 6);
  EXPECT_EQ(record.itemMfas[4], 13);
  EXPECT_EQ(record.itemDataTypes[4], 118);
}

TEST(MultiRandomCollect, ItemCounts) {
  struct Case {
    int items;
    std::size_t payloadWords;  // 0: refused
    uint16_t countAfter;
  };
  // An odd count n needs 3 + (n - 1) / 2 words from DW16 on, 19 for 33 items. 32 is padded to 33
  // and still fits. 0 and 34 are refused, and the record's count stays as it was.
  for (const Case c : {Case{1, 3, 1}, Case{2, 4, 3}, Case{3, 4, 3}, Case{32, 19, 33},
                       Case{33, 19, 33}, Case{0, 0, 0}, Case{34, 0, 34}}) {
    RequestRecord record = CollectRecord(c.items);
    const auto bytes = ey36::BuildMultiRandomCollect(kSlot, kPc, record);
    if (c.payloadWords == 0) {
      EXPECT_TRUE(bytes.empty()) << c.items;
    } else {
      EXPECT_EQ(bytes.size(), 89u + 5u * c.payloadWords - 1u + 3u) << c.items;
      // Uses the count before padding. Integer division gives the same L either way: 32 / 2 and 33
      // / 2 are both 16.
      EXPECT_EQ(bytes[19], c.items / 2 + 3) << "L for " << c.items;
    }
    EXPECT_EQ(record.itemCount, c.countAfter) << c.items;
  }
}

TEST(AskAllStationsResponse, IsTheFixedTelegram) {
  // This telegram leaves out words instead of sending them as zeros. A delimiter with 0x40 set is
  // followed by the number of the next word sent: 42 02 leads to DW2 with L, 43 06 to DW6 with the
  // route code and 44 10 to DW16. That brings it down to 49 bytes. The last word, 00 80 01 50, is
  // the Router form of kT4.
  EXPECT_EQ(ToHex(ey36::BuildAskAllStationsResponse(10, 31745)),
            "55 55 55 55 F0 00 0A 00 01 FF 00 00 00 42 02 04 00 00 00 43 06 00 00 09 00 "
            "44 10 00 00 00 7C 05 00 00 00 02 06 23 3D 00 FD 07 00 80 01 50 88 0B C9");
  EXPECT_EQ(ey36::BuildAskAllStationsResponse(63, 31744).size(), 49u);
}

TEST(DigitalOutputCode, EightValues) {
  const char* expected[] = {"02 00 00 10", "02 00 00 90", "02 00 00 30", "02 00 00 11",
                            "02 00 00 12", "02 00 00 18", "02 00 00 14", "00 00 00 00"};
  for (int v = 0; v < 8; ++v) {
    const auto code = ey36::DigitalOutputCode(v);
    // The result is dereferenced next, so an empty one must end the test here. The value 7 is
    // valid and gives four zero bytes; a zero word therefore does not mean a refusal.
    ASSERT_TRUE(code) << v;
    EXPECT_EQ(ToHex(*code), expected[v]) << v;
  }
  EXPECT_FALSE(ey36::DigitalOutputCode(-1));
  EXPECT_FALSE(ey36::DigitalOutputCode(8));
}

TEST(AnalogWriteValueDw, EncodesScaledValues) {
  struct Case {
    const char* name;
    double value;
    ey36::LinearScale scale;
    bool cfb;
    const char* dw;
  };
  const ey36::LinearScale identity{};
  // Byte 3 at 80 is the station's zero, which 0.005 and -0.0089 become. 1.0009765625 is 1 + 2^-10,
  // and that last bit lies in byte 1; with cfb set the byte is cleared and 1.0 remains. The scale
  // that maps 0 to 10 onto 0 to 100 turns 2.0 into 20. A scale with 3 at both ends has no range to
  // divide by, so the value passes unchanged. -12345.2 gives a zero word, even in byte 0, where
  // the others have 2.
  for (const Case& c : {
           Case{"InsideDeadBand", 0.005, identity, false, "02 00 00 80"},
           Case{"NegativeInsideDeadBand", -0.0089, identity, false, "02 00 00 80"},
           Case{"One", 1.0, identity, false, "02 00 00 C0"},
           Case{"ByteOneKeptForAo", 1.0009765625, identity, false, "02 80 00 C0"},
           Case{"ByteOneClearedForCfb", 1.0009765625, identity, true, "02 00 00 C0"},
           Case{"Scaled", 2.0, ey36::LinearScale{0, 0, 10, 100}, false, "02 00 80 C8"},
           Case{"NoValueMark", -12345.2, identity, false, "00 00 00 00"},
           Case{"FlatScaleLeavesValue", 1.0, ey36::LinearScale{3, 0, 3, 100}, false, "02 00 00 C0"},
       }) {
    EXPECT_EQ(ToHex(ey36::AnalogWriteValueDw(c.value, c.scale, c.cfb)), c.dw) << c.name;
  }
}

TEST(StringGateWords, ReadsTheHostFormat) {
  const auto words = ey36::ParseStringGateWords(
      "00000001  0000000a  12345678  ffffffff  00000000  00000000  00000000  00000007  ", 8);
  ASSERT_EQ(words.size(), 8u);
  EXPECT_EQ(ToHex(words[1]), "0A 00 00 00");
  // The text has the highest byte first, the word the lowest.
  EXPECT_EQ(ToHex(words[2]), "78 56 34 12");
  EXPECT_EQ(ToHex(words[3]), "FF FF FF FF");
  // Parsing stops at the first text that is not hexadecimal and keeps the words before it, so a
  // caller who needs a full set must check the size. The second argument is a cap: the ninth
  // number below is dropped.
  EXPECT_EQ(ey36::ParseStringGateWords("00000001  zz", 8).size(), 1u);
  EXPECT_EQ(ey36::ParseStringGateWords("1 2 3 4 5 6 7 8 9", 8).size(), 8u);
}

TEST(SpontanTargetDw, RouterAndRoutelForms) {
  struct Case {
    SpontanTarget target;
    const char* router;
    const char* routel;
  };
  // The Router words differ in bytes 1 and 3, the Routel words in byte 0. kNone is zero in both
  // forms, without a trace of the PC number.
  for (const Case& c : {Case{SpontanTarget::kT1, "00 04 01 41", "23 00 06 00"},
                        Case{SpontanTarget::kT2, "00 24 01 45", "6F 00 06 00"},
                        Case{SpontanTarget::kT3, "00 20 01 44", "4C 00 06 00"},
                        Case{SpontanTarget::kT4, "00 80 01 50", "90 00 06 00"},
                        Case{SpontanTarget::kT5, "00 A0 01 54", "DC 00 06 00"},
                        Case{SpontanTarget::kT6, "00 84 01 51", "B0 00 06 00"},
                        Case{SpontanTarget::kNone, "00 00 00 00", "00 00 00 00"}}) {
    EXPECT_EQ(ToHex(ey36::SpontanTargetDw(c.target, false, kPc)), c.router);
    EXPECT_EQ(ToHex(ey36::SpontanTargetDw(c.target, true, 0x7F02)), c.routel);
  }
  // PcSlot runs 1 … 4 with the Routel PC number, also below 0x7F00.
  EXPECT_EQ(ey36::SpontanTargetDw(SpontanTarget::kT1, true, 0x7F00)[2], 4);
  EXPECT_EQ(ey36::SpontanTargetDw(SpontanTarget::kT1, true, 0x7F03)[2], 7);
  // Byte 2 is 4 plus the low two bits of the PC number: 0x7F02 gives 6, and 0x7EFF, with both bits
  // set, gives 7 like 0x7F03.
  EXPECT_EQ(ey36::SpontanTargetDw(SpontanTarget::kT1, true, 0x7EFF)[2], 7);
}

TEST(SpontanTargetChoice, SingleMfa) {
  struct Case {
    int a, b;
    std::vector<std::string> gates;
    SpontanTarget target;
  };
  using ey36::kMemAi, ey36::kMemAo, ey36::kMemBi, ey36::kMemBn, ey36::kMemDo, ey36::kMemCi,
      ey36::kMemCiv, ey36::kMemTo, ey36::kMemHr, ey36::kMemCfb;
  // With a first type set, the second does not decide in these cases: AO with TO stays kT1 and BN
  // with HR stays kT4. A sibling gate of the same station and MFA does: AI gives kT1 alone but kT2
  // beside a TO gate. Without a first type, TO gives kT3, or kT2 beside an AI gate.
  for (const Case& c : {
           Case{kMemAi, 0, {"001:1234_12_TO"}, SpontanTarget::kT2},
           Case{kMemAi, 0, {}, SpontanTarget::kT1},
           Case{kMemAo, kMemTo, {}, SpontanTarget::kT1},
           Case{kMemCi, 0, {}, SpontanTarget::kT3},
           Case{kMemCiv, 0, {}, SpontanTarget::kT3},
           Case{kMemBi, 0, {"001:1234_12_HR"}, SpontanTarget::kT5},
           Case{kMemDo, 0, {}, SpontanTarget::kT4},
           Case{kMemBn, kMemHr, {}, SpontanTarget::kT4},
           Case{0, kMemTo, {"001:1234_12_AI"}, SpontanTarget::kT2},
           Case{0, kMemTo, {}, SpontanTarget::kT3},
           Case{0, kMemHr, {}, SpontanTarget::kT3},
           Case{kMemCfb, 0, {}, SpontanTarget::kNone},
       }) {
    std::vector<std::string> asked;
    // Records each name asked for. A wrongly composed name would otherwise look just like a gate
    // that does not exist.
    const auto exists = [&](const std::string& name) {
      asked.push_back(name);
      return std::find(c.gates.begin(), c.gates.end(), name) != c.gates.end();
    };
    EXPECT_EQ(ey36::ChooseSpontanTargetForMfa(uint16_t(c.a), uint16_t(c.b), 1, 1234, 12, exists),
              c.target)
        << c.a << "/" << c.b;
    for (const auto& name : c.gates) EXPECT_THAT(asked, testing::Contains(name));
  }
}

TEST(SpontanTargetChoice, MultipleMfas) {
  struct Case {
    int a, b;
    SpontanTarget target;
  };
  using namespace ey36;
  // There is no gate lookup here, so the second type itself decides: AI with TO gives kT2 and DO
  // with HR gives kT5. CFB with NDA gives kT1, although CFB for a single MFA gives kNone.
  for (const Case& c :
       {Case{kMemAi, 0, SpontanTarget::kT1}, Case{kMemAi, kMemTo, SpontanTarget::kT2},
        Case{kMemAo, kMemNda, SpontanTarget::kT6}, Case{kMemAo, kMemTo, SpontanTarget::kT1},
        Case{kMemCfb, kMemNda, SpontanTarget::kT1}, Case{kMemBi, 0, SpontanTarget::kT4},
        Case{kMemDo, kMemHr, SpontanTarget::kT5}, Case{kMemCi, 0, SpontanTarget::kT3},
        Case{0, kMemHr, SpontanTarget::kT3}, Case{kMemDa, 0, SpontanTarget::kNone}}) {
    EXPECT_EQ(ey36::ChooseSpontanTargetForMfas(uint16_t(c.a), uint16_t(c.b)), c.target)
        << c.a << "/" << c.b;
  }
}

}  // namespace

namespace {

// The simulator reads each command page with its own framing code: a builder that miscounts a
// delimiter or misplaces the next page shows up as a protocol error there.
TEST(CommandTelegram, RouterUnderstandsEveryCommand) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::size_t words;
  };
  RequestRecord collect = CollectRecord(6);
  const std::vector<DataWord> values(60, DataWord{1, 2, 3, 4});
  const ey36::MfaTargetDw mfas[] = {{1, {}}, {2, {}}, {3, {}}};
  const CommandPageSlot slot{2, 3};
  // The expected words count from DW0, so a read that ends at DW18 has 19. Collect pads six items
  // to seven, ends at DW21 and has 22. AskAll has 20, because the words it leaves out are counted
  // too.
  for (const Case& c : {
           Case{"Read", ey36::BuildReadRequest(slot, kPc, Record(6, 1, 2), 9), 19},
           Case{"WriteValue", ey36::BuildWriteValueToHardware(slot, kPc, 8, 1, 2, {}), 20},
           Case{"Triple", ey36::BuildTripleWrite(slot, kPc, 1, 2, {}, {}, false), 24},
           Case{"DW10", ey36::BuildWriteDW10(slot, kPc, Record(1, 1, 2)), 20},
           Case{"Items", ey36::BuildWriteItems(slot, kPc, Record(1, 1, 2), values), 79},
           Case{"History", ey36::BuildReadHistoryRequest(slot, kPc, Record(1, 1, 2, 0x60), 1, 2),
                51},
           Case{"Collect", ey36::BuildMultiRandomCollect(slot, kPc, collect), 22},
           Case{"EnableOne", ey36::BuildEnableUnsolResponseFromMfa(slot, kPc, false, 1, 2, {}), 20},
           Case{"EnableMany", ey36::BuildEnableUnsolResponsesFromMfas(slot, kPc, true, 2, mfas),
                24},
           Case{"DateTime", ey36::BuildWritePcDateTime(slot, kPc, 0), 20},
           Case{"AskAll", ey36::BuildAskAllStationsResponse(2, kPc), 20},
       }) {
    // Each case needs a router of its own that starts at page 2: the commands are all built for
    // that page, and taking one moves the router on to page 3.
    sim::router291::Router291Config config;
    config.p1 = 2;
    sim::router291::Router291 router(config);
    // 11 bytes are a header of 6 and one group of 5, the shortest answer that carries a word.
    EXPECT_EQ(router.Receive(c.bytes).size(), 11u) << c.name;
    EXPECT_THAT(router.ProtocolErrors(), testing::IsEmpty()) << c.name;
    ASSERT_EQ(router.Commands().size(), 1u) << c.name;
    EXPECT_EQ(router.Commands()[0].words.size(), c.words) << c.name;
    EXPECT_EQ(router.Commands()[0].nextPage, 3) << c.name;
    EXPECT_EQ(router.P1(), 3) << c.name;
  }
}

}  // namespace
