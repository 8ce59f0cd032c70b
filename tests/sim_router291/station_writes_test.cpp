// The simulated stations as the PC's command pages reach them: writes land in the data words
// they read back from, and only MFAs whose spontaneous target names a PC report their changes.
// The command pages are written here word by word, without the driver's builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/router291/station_set.h"
#include "sim/router291/station_words.h"

namespace {

using namespace sim::router291;

constexpr uint16_t kPc = 0x7C01;
constexpr uint8_t kAs = 5;

constexpr const char* kStations =
    "station 5\n"
    "mfa 10 AI 1\n"
    "mfa 12 AO 0\n"
    "mfa 13 CI 100\n"
    "mfa 14 DO 0\n"
    "mfa 15 CIV 100\n"
    "mfa 16 CFB 0\n"
    "mfa 17 BI 0\n"
    "mfa 18 TO 1\n"
    "mfa 20 AI 2 spontaneous\n";

Word F(double v) { return StationFloatWord(v); }
// An item address as writes carry it: DW, MFA, AS with bit 15 set.
Word Wr(uint8_t dw, uint8_t mfa) { return Word{dw, mfa, kAs, 0x80}; }

// A command page: the header words, DW16 with the PC, then DW17 on as given.
CommandRecord Page(std::vector<Word> fromDw17, uint16_t page = 2) {
  CommandRecord c;
  c.page = page;
  c.words.assign(17, Word{0, 0, 0, 0});
  c.words[0] = Word{0xFF, 0, 0, 0};
  c.words[16] = Word{0, 0, uint8_t(kPc & 0xFF), uint8_t(kPc >> 8)};
  c.words.insert(c.words.end(), fromDw17.begin(), fromDw17.end());
  c.nextPage = uint8_t(page + 1);
  return c;
}

constexpr Word kPairs{0, 0, 0, 2};
constexpr Word kItems{0, 0, 0, 0};

struct Stations {
  Word Dw(uint8_t mfa, uint8_t dw) const { return stations.DataWord(kAs, mfa, dw).value(); }
  StationSet stations{ParseStationText(kStations).stations, kPc};
};

class StationWrites : public testing::Test, public Stations {};

struct WriteCase {
  const char* what;
  std::vector<Word> command;  // from DW17 on
  // The data words that read back afterwards: MFA, DW, word.
  std::vector<std::tuple<uint8_t, uint8_t, Word>> after;
};

TEST_F(StationWrites, WrittenWordsReadBack) {
  const Word zero{0, 0, 0, 0x80};
  const Word do5{0x02, 0, 0, 0x18};
  Word ao = F(42.5);
  ao[0] = 2;
  Word cfb = F(19.0);
  cfb[0] = 2;
  cfb[1] = 0;
  std::vector<Word> param{kItems, Wr(3, 10)};
  std::vector<std::tuple<uint8_t, uint8_t, Word>> paramAfter;
  for (uint8_t i = 0; i < 10; ++i) {
    param.push_back(Word{i, 0xA0, 0x0B, 0x0C});
    paramAfter.emplace_back(10, uint8_t(3 + i), Word{i, 0xA0, 0x0B, 0x0C});
  }
  std::vector<Word> high{kItems, Wr(128, 10)};
  for (int i = 0; i < 32; ++i) high.push_back(Word{uint8_t(i), 1, 2, 3});
  const std::vector<WriteCase> cases = {
      {"analog output at DW 8 shows at DW 3", {kPairs, Wr(8, 12), ao}, {{12, 3, ao}}},
      {"digital output code at DW 8 shows at DW 2", {kPairs, Wr(8, 14), do5}, {{14, 2, do5}}},
      {"CFB at DW 5 shows at DW 3", {kPairs, Wr(5, 16), cfb}, {{16, 3, cfb}}},
      {"counter: DW 6, DW 7 and the zero into DW 10",
       {kPairs, Wr(6, 13), F(7.0), Wr(7, 13), F(7.0), Wr(10, 13), zero},
       {{13, 6, F(7.0)}, {13, 7, F(7.0)}, {13, 10, zero}}},
      {"timer: the zero into DW 5",
       {kPairs, Wr(6, 18), F(3.0), Wr(7, 18), F(3.0), Wr(5, 18), zero},
       {{18, 6, F(3.0)}, {18, 5, zero}}},
      {"CIV counter set through DW 10 moves DW 6", {kItems, Wr(10, 15), F(5.0)},
       {{15, 10, F(5.0)}, {15, 6, F(5.0)}}},
      {"ten parameter words from DW 3", param, paramAfter},
      {"parameter words up to DW 159", high, {{10, 128, Word{0, 1, 2, 3}}, {10, 159, Word{31, 1, 2, 3}}}},
  };
  for (const WriteCase& c : cases) {
    Stations fresh;
    fresh.stations.Answer(Page(c.command));
    for (const auto& [mfa, dw, word] : c.after) EXPECT_EQ(fresh.Dw(mfa, dw), word) << c.what;
  }
}

TEST_F(StationWrites, CivDw10KeepsTheDistanceToTheCount) {
  stations.Answer(Page({kItems, Wr(6, 15), F(130.0)}));  // the count runs ahead of DW 10
  stations.Answer(Page({kItems, Wr(10, 15), F(105.0)}));
  EXPECT_EQ(StationFloatValue(Dw(15, 6)), 135.0);
}

TEST_F(StationWrites, PcDateTimeBroadcastIsKept) {
  const uint32_t t = StationTimeWord({2026, 12, 18, 23, 30, 5});
  stations.Answer(Page({kItems, Word{6, 0x3C, 0x00, 0x7D}, WordOf(t)}));
  EXPECT_EQ(stations.PcDateTime(), t);
}

TEST_F(StationWrites, OnlyEnabledMfasReportTheirWrites) {
  EXPECT_EQ(stations.EnabledMfas(kAs), (std::vector<uint8_t>{20}));
  EXPECT_TRUE(stations.Answer(Page({kPairs, Wr(8, 12), F(1.0)})).pages.empty());
  // Multiple enable: per MFA the address with DW 0x23 and the router-form target.
  const Word t1{0x00, 0x04, 0x01, 0x41};
  stations.Answer(Page({kPairs, Wr(0x23, 12), t1, Wr(0x23, 14), Word{0, 0x80, 0x01, 0x50}}));
  EXPECT_EQ(stations.EnabledMfas(kAs), (std::vector<uint8_t>{12, 14, 20}));
  const ResponsePages pages = stations.Answer(Page({kPairs, Wr(8, 12), F(2.0)})).pages;
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<Word>& p = pages[0];
  ASSERT_EQ(p.size(), 9u);
  EXPECT_EQ(p[5][3], kTypeSpontaneous);
  EXPECT_EQ(p[6], (Word{0, 0, 0x01, 0xFC}));  // PC 0x7C01 with bit 15
  EXPECT_EQ(StationFloatValue(p[7]), 2.0);
  EXPECT_EQ(p[8][0], 3);  // DW 3 of MFA 12
  EXPECT_EQ(p[8][1], 12);
  // The same value again is no change.
  EXPECT_TRUE(stations.Answer(Page({kPairs, Wr(8, 12), F(2.0)})).pages.empty());
}

TEST_F(StationWrites, SingleMfaEnableWithoutTheWriteFlag) {
  stations.Answer(Page({Word{0, 0, 0, 1}, Word{0x23, 10, kAs, 0}, Word{0, 0x24, 0x01, 0x45}}));
  EXPECT_TRUE(stations.SpontaneousEnabled(kAs, 10));
  EXPECT_EQ(stations.SetValue(kAs, 10, 3.5).size(), 1u);
}

struct SwitchCase {
  const char* what;
  std::vector<Word> on;
  std::vector<Word> off;
};

TEST_F(StationWrites, ReportingSwitchedOffAgain) {
  const std::vector<SwitchCase> cases = {
      {"router form: a zero target",
       {kPairs, Wr(0x23, 10), Word{0, 0x04, 0x01, 0x41}},
       {kPairs, Wr(0x23, 10), Word{0, 0, 0, 0}}},
      {"Routel form: DW 34 written with code 0",
       {kPairs, Wr(0x22, 10), Word{0x23, 0, 0x05, 0}},
       {kItems, Wr(0x22, 10), Word{0x00, 0, 0x05, 0}}},
  };
  for (const SwitchCase& c : cases) {
    Stations fresh;
    fresh.stations.Answer(Page(c.on));
    EXPECT_TRUE(fresh.stations.SpontaneousEnabled(kAs, 10)) << c.what;
    EXPECT_EQ(fresh.stations.SetValue(kAs, 10, 4.0).size(), 1u) << c.what;
    fresh.stations.Answer(Page(c.off));
    EXPECT_FALSE(fresh.stations.SpontaneousEnabled(kAs, 10)) << c.what;
    EXPECT_TRUE(fresh.stations.SetValue(kAs, 10, 5.0).empty()) << c.what;
  }
}

TEST_F(StationWrites, MaskedBitsOfABinaryMfaStaySilent) {
  stations.Answer(Page({kPairs, Wr(0x23, 17), Word{0, 0x80, 0x01, 0x50}}));
  EXPECT_EQ(stations.SetValue(kAs, 17, 0x01).size(), 1u);
  stations.Answer(Page({kItems, Wr(22, 17), Word{0, 0x01, 0, 0}}));
  EXPECT_TRUE(stations.SetValue(kAs, 17, 0x00).empty());
  EXPECT_EQ(stations.SetValue(kAs, 17, 0x02).size(), 1u);
}

TEST_F(StationWrites, UnknownMfaAndStationChangeNothing) {
  EXPECT_TRUE(stations.Answer(Page({kPairs, Wr(8, 99), F(1.0)})).pages.empty());
  EXPECT_EQ(stations.DataWord(kAs, 99, 3), std::nullopt);
  // A station that does not exist answers with attention 0x80.
  CommandRecord other = Page({kPairs, Word{8, 12, 77, 0x80}, F(1.0)});
  const ResponsePages pages = stations.Answer(other).pages;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0][2][0], kAttentionNoAnswer);
}

}  // namespace
