// The router's ring and the stations' replies to the alive check as the PC reads them page by
// page: a page is never overwritten before the PC read it, pages that find the ring full follow
// in the order the bus delivered them, and every working station replies once, in station order,
// ahead of anything sent after the ask-all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex_text.h"
#include "sim/router291/router291.h"
#include "sim/router291/station_set.h"

namespace {

using namespace sim::router291;
using testing_support::Hex;

constexpr uint16_t kPc = 0x7C01;

uint16_t PageAfter(uint16_t page) { return page == kLastResponsePage ? kFirstResponsePage : page + 1; }

// The page data words of a page read, from the answer's groups.
std::vector<Word> ReadPage(Router291& router, uint16_t page) {
  std::vector<uint8_t> request = Hex("55 55 55 55 F7 00");
  request.insert(request.end(), {uint8_t(page), uint8_t(page >> 8), 0xC1});
  const std::vector<uint8_t> answer = router.Receive(request);
  std::vector<Word> words;
  for (std::size_t at = 11; at + 5 <= answer.size(); at += 5)
    words.push_back(Word{answer[at], answer[at + 1], answer[at + 2], answer[at + 3]});
  return words;
}

// The ask-all on command page 2, byte for byte as the PC sends it (PC number 31745).
const std::vector<uint8_t> kAskAll = Hex(
    "55 55 55 55 F0 00 02 00 01 FF 00 00 00 42 02 04 00 00 00 43 06 00 00 09 00 44 10 00 00 00 "
    "7C 05 00 00 00 02 06 23 3D 00 FD 07 00 80 01 50 88 03 C9");

Router291Config At(uint16_t nextPage) {
  Router291Config config;
  config.p1 = 2;
  config.nextPagePtr = nextPage;
  return config;
}

TEST(RouterRing, UnreadPagesAreNeverOverwrittenAndTheRestFollowInOrder) {
  Router291 router(At(2047));
  constexpr int kPosted = 2100;
  for (int i = 0; i < kPosted; ++i)
    router.PostResponsePage({Word{0xFF, 0, 0, 0}, WordOf(uint32_t(i))});
  // 1982 pages unread from 2047 on: the pointer stops one short of the page read last (2046).
  EXPECT_EQ(router.NextPagePtr(), 2045);
  EXPECT_TRUE(router.PagesWaiting());
  EXPECT_EQ(router.Page(2047)[1], WordOf(0));

  // Reading a page already read frees nothing.
  EXPECT_EQ(ReadPage(router, 2047)[1], WordOf(0));
  EXPECT_EQ(router.NextPagePtr(), 2046);
  ReadPage(router, 2047);
  EXPECT_EQ(router.NextPagePtr(), 2046);

  uint16_t page = 64;
  for (int i = 1; i < kPosted; ++i, page = PageAfter(page)) {
    const std::vector<Word> words = ReadPage(router, page);
    ASSERT_GE(words.size(), 2u) << "page " << page;
    ASSERT_EQ(words[1], WordOf(uint32_t(i))) << "page " << page;
    ASSERT_EQ(words[0], (Word{0xFF, 0, uint8_t(page), uint8_t(page >> 8)}));
  }
  EXPECT_FALSE(router.PagesWaiting());
  EXPECT_EQ(router.NextPagePtr(), page);
  EXPECT_TRUE(router.ProtocolErrors().empty());
}

TEST(RouterRing, PowerFailStartWritesFromTheRingsFirstPage) {
  Router291Config config = At(64);
  config.powerFailStart = true;
  Router291 router(config);
  router.PostResponsePage({Word{0xFF, 0, 0, 0}, WordOf(7)});
  EXPECT_EQ(router.NextPagePtr(), 65);
  EXPECT_EQ(ReadPage(router, 64)[1], WordOf(7));
}

class AliveCheck : public testing::Test {
 protected:
  static std::string Stations(int count) {
    std::string text;
    for (int s = 1; s <= count; ++s) text += "station " + std::to_string(s) + "\ncode 32\n";
    return text;
  }

  StationSet stations{ParseStationText(Stations(3000)).stations, kPc};
  Router291 router{At(64)};
};

TEST_F(AliveCheck, EveryWorkingStationRepliesOnceInOrderBeforeWhatCameAfter) {
  router.SetStationHandler(stations.Handler());
  stations.SetFailed(7, true);
  const std::vector<uint8_t> ack = router.Receive(kAskAll);
  ASSERT_FALSE(ack.empty());
  EXPECT_EQ(router.P1(), 3);
  // Sent after the ask-all, as the semaphore answer is: it must come after every reply.
  router.PostResponsePage({Word{0x05, 0, 0, 0}, WordOf(0xABCD)});
  EXPECT_TRUE(router.PagesWaiting());

  std::vector<int> replied;
  uint16_t page = 64;
  for (;; page = PageAfter(page)) {
    ASSERT_NE(page, router.NextPagePtr()) << "the ring ran dry before the page sent last";
    const std::vector<Word> words = ReadPage(router, page);
    ASSERT_GE(words.size(), 2u) << "page " << page;
    if (words[0][0] == 0x05) break;
    ASSERT_GE(words.size(), 9u) << "page " << page;
    // A spontaneous MFA 61 DW 2 telegram to the asking PC.
    ASSERT_EQ(words[5][3], 2) << "page " << page;
    ASSERT_EQ(words[6], (Word{0, 0, uint8_t(kPc), uint8_t((kPc | 0x8000) >> 8)}));
    ASSERT_EQ(words[8][0], 2);
    ASSERT_EQ(words[8][1], 61);
    replied.push_back(words[4][2] | words[4][3] << 8);
  }
  std::vector<int> expected;
  for (int s = 1; s <= 3000; ++s)
    if (s != 7) expected.push_back(s);
  EXPECT_EQ(replied, expected);
  EXPECT_FALSE(router.PagesWaiting());
  EXPECT_EQ(router.NextPagePtr(), PageAfter(page));
  EXPECT_TRUE(router.ProtocolErrors().empty());
}

TEST_F(AliveCheck, RepliesStillToComeEndWithTheirStations) {
  router.SetStationHandler(stations.Handler());
  router.Receive(kAskAll);
  EXPECT_TRUE(router.PagesWaiting());
  router.SetStationHandler({});
  EXPECT_FALSE(router.PagesWaiting());
  EXPECT_EQ(router.NextPagePtr(), 64 + 1982);
}

}  // namespace
