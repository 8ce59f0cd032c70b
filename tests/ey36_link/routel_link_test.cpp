// The Routel link's arithmetic: modem reply lengths, the identification in page 1 and where
// reading starts after a call came up.
#include "ey36/link/routel_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ey36::DataWord;

TEST(RoutelLink, ExpectedModemReplyLengths) {
  struct Case {
    const char* command;
    std::size_t length;
  };
  const Case cases[] = {
      {"ATZ", 10},        // 3 + CR + "\r\nOK\r\n"
      {"ATDT1234", 20},   // 8 + CR + "\r\nCONNECT\r\n"
      {"+++", 17},        // 3 + 1 + "\r\nNO CARRIER\r\n" before the escape's echo
      {"ATH0", 11},
      {"ATS0=1\r", 13},   // its own CR counts once
      {"atdt5551001", 18},  // only "ATDT" as written makes a dial reply
      {"", 7},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ey36::ExpectedModemReplyLength(c.command), c.length) << c.command;
}

TEST(RoutelLink, NextPagePtrFromThePointerAndTheHostReadingCounter) {
  struct Case {
    uint16_t p2, h, next;
  };
  const Case cases[] = {
      {64, 0, 2048},    // fresh Routel: page 2047 is read first, the ring's last
      {64, 100, 102},
      {90, 100, 102},   // P2 below H: the ring wrapped
      {65, 0, 65},
      {200, 150, 152},  // pages after H are waiting
      {152, 150, 152},  // H + 1 = P2 - 1
      {151, 150, 151},
      {70, 2047, 65},   // after the ring's last page comes its first
      {64, 2046, 2048},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ey36::RoutelNextPagePtr(c.p2, c.h), c.next) << c.p2 << " " << c.h;
}

TEST(RoutelLink, IdentificationWordsAreReversedAndNulFilled) {
  const auto words = ey36::RoutelIdentificationWords("ROUTEL-NORD");
  EXPECT_EQ(words[0], (DataWord{'T', 'U', 'O', 'R'}));
  EXPECT_EQ(words[1], (DataWord{'N', '-', 'L', 'E'}));
  EXPECT_EQ(words[2], (DataWord{0, 'D', 'R', 'O'}));
  EXPECT_EQ(words[3], (DataWord{0, 0, 0, 0}));
  // A page 1 answer with them in DW56, DW58, DW59 and DW60 reads back the same text.
  std::vector<uint8_t> answer = {0x00, 0xF4, 0x00, 0x01, 0x00, 0x01, 0x40, 0, 2, 0x10};
  int delimiter = 2;
  auto group = [&](const DataWord& w) {
    answer.push_back(uint8_t(delimiter++));
    answer.insert(answer.end(), w.begin(), w.end());
  };
  for (int dw = 0; dw <= 60; ++dw) {
    const int slot = dw == 56 ? 0 : dw == 58 ? 1 : dw == 59 ? 2 : dw == 60 ? 3 : -1;
    group(slot < 0 ? DataWord{} : words[std::size_t(slot)]);
  }
  answer.push_back(uint8_t(0xC0 | (delimiter & 0x3F)));
  EXPECT_EQ(ey36::RoutelIdentificationOf(ey36::PageAnswer(answer)), "ROUTEL-NORD");
  EXPECT_TRUE(ey36::SameIdentification("routel-nord", "ROUTEL-NORD"));
  EXPECT_FALSE(ey36::SameIdentification("ROUTEL-NORD ", "ROUTEL-NORD"));
  EXPECT_EQ(ey36::RoutelIdentificationWords("ABCDEFGHIJKLMNOPQRS")[3], (DataWord{'P', 'O', 'N', 'M'}));
}

TEST(RoutelLink, PcSlotAndTraceText) {
  EXPECT_EQ(ey36::PcSlotOf(0x7F00), 1);
  EXPECT_EQ(ey36::PcSlotOf(32512 + 3), 4);
  EXPECT_EQ(ey36::PcSlotOf(32512 + 4), 1);
  EXPECT_EQ(ey36::ModemTextForTrace("\r\nRING\r\n\r\nCONNECT\r\n"), "CRLFRINGCRLFCRLFCONNECTCRLF");
}

}  // namespace
