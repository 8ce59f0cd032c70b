/*
 * Checks the choice of the next response page on a ring that runs from 64 to 2047 and then starts
 * again at 64. Each table row hands NextPageToRead a result, the last page found and the next page
 * pointer, then compares the page and whether message 120 came. Reading advances as far as the
 * page just before the pointer and holds there.
 */
#include "ey36/link/next_page.h"

#include <gtest/gtest.h>

#include "ey36/message_catalogue_data.h"
#include "ey36/response/page_answer.h"
#include "recording_reporter.h"

namespace ey36 {
namespace {

struct PageCase {
  uint16_t result;
  uint16_t lastPageFound;
  uint16_t nextPagePtr;
  uint16_t page;
  bool message120;
};

class NextPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(NextPageTest, FollowsTheRing) {
  testing_support::RecordingReporter reporter{&MessageText};
  const PageCase& c = GetParam();
  EXPECT_EQ(NextPageToRead(c.result, c.lastPageFound, c.nextPagePtr, reporter, 3), c.page);
  EXPECT_EQ(reporter.Has(120), c.message120);
}

// A page that was read moves the answer one on: 97 with pointer 100 gives 98. An empty page jumps
// to pointer - 1, so 500 with pointer 64 gives 2047.
INSTANTIATE_TEST_SUITE_P(Pages, NextPageTest,
                         ::testing::Values(PageCase{kResponseRead, 97, 100, 98, false},
                                           PageCase{kResponseRead, 99, 100, 99, false},
                                           PageCase{kResponseSpontaneous, 2047, 64, 2047, false},
                                           PageCase{kResponseRead, 2047, 70, 64, false},
                                           PageCase{ResponseIgnored, 2000, 70, 2001, false},
                                           PageCase{ResponsePageEmpty, 500, 64, 2047, false},
                                           PageCase{ResponsePageEmpty, 500, 100, 99, false},
                                           PageCase{kResponseRead, 100, 100, 99, true},
                                           PageCase{kResponseRead, 64, 64, 2047, true}));

TEST(AllPagesReadTest, IncludesTheWrap) {
  EXPECT_TRUE(AllPagesRead(99, 100));
  EXPECT_TRUE(AllPagesRead(2047, 64));
  EXPECT_FALSE(AllPagesRead(97, 100));
  EXPECT_FALSE(AllPagesRead(2046, 64));
}

TEST(NextPageMessageTest, NamesThePointer) {
  testing_support::RecordingReporter reporter{&MessageText};
  // The trailing 3 becomes the last two digits of VPIS3603.
  NextPageToRead(kResponseRead, 300, 300, reporter, 3);
  ASSERT_EQ(reporter.Messages().size(), 1u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS3603: ResponseThread() ERROR. LastPageFound equals NextPagePtr (300)");
}

}  // namespace
}  // namespace ey36
