// The response loop's choice of pages, as the coupler's pointers move: every written page is
// processed once, in ring order, whatever empty pages, acknowledgements and re-initialisations
// come between.
#include "ey36/link/response_page_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ey36/message_catalogue_data.h"
#include "recording_reporter.h"

namespace ey36 {
namespace {

// One event in the life of the loop. The last three fields matter for kRead alone, so the other
// kinds are written with just a kind and a pointer.
struct Step {
  enum Kind { kRead, kAck, kReinitKept, kReinitLost } kind;
  uint16_t nextPagePtr;  // carried by the answer, the acknowledgement or the new start
  bool empty = false;    // kRead: the page reads empty
  uint16_t page = 0;     // kRead: the page the loop must read
  bool processed = false;
};

struct Scenario {
  const char* name;
  uint16_t start;  // NextPagePtr when the loop starts
  std::vector<Step> steps;
  std::vector<std::string> messages;
};

constexpr auto R = Step::kRead;
constexpr auto A = Step::kAck;

// Response pages run from 64 to 2047 and then start again at 64. A pointer names the page to be
// written next, so reading starts one page before it: start 64 reads 2047 first, start 100 reads
// 99. When nothing is waiting, the loop reads its last page again as a poll, and that step expects
// processed = false.
const Scenario kScenarios[] = {
    {"empty page at start while two answers wait",
     64,
     {{R, 66, true, 2047, false},
      {R, 66, false, 64, true},
      {R, 66, false, 65, true},
      {R, 66, false, 65, false},
      {R, 67, false, 65, false},
      {R, 67, false, 66, true}},
     {}},
    {"the page before the pointer at start is processed once",
     100,
     {{R, 100, false, 99, true}, {R, 100, false, 99, false}, {R, 100, false, 99, false}},
     {}},
    {"an acknowledgement's pointer saves the poll",
     100,
     {{R, 100, false, 99, true},
      {A, 102},
      {R, 102, false, 100, true},
      {R, 102, false, 101, true},
      {R, 102, false, 101, false}},
     {}},
    {"re-initialisation with the page memory kept: no replay, nothing skipped",
     100,
     {{R, 100, false, 99, true},
      {R, 101, false, 99, false},
      {Step::kReinitKept, 103},
      {R, 103, false, 100, true},
      {R, 103, false, 101, true},
      {R, 103, false, 102, true},
      {R, 103, false, 102, false}},
     {}},
    {"re-initialisation of a coupler that lost its memory starts again at 64",
     500,
     {{R, 500, false, 499, true}, {Step::kReinitLost, 65}, {R, 65, false, 64, true},
      {R, 65, false, 64, false}},
     {}},
    {"the ring wraps after 2047",
     2047,
     {{R, 65, false, 2046, true},
      {R, 65, false, 2047, true},
      {R, 65, false, 64, true},
      {R, 65, false, 64, false}},
     {}},
    {"a pointer of 0 (power failed) is no news",
     80,
     {{R, 80, false, 79, true}, {A, 0}, {R, 80, false, 79, false}},
     {}},
    {"the pointer came round to the first unprocessed page: the whole ring waits",
     100,
     {{R, 99, false, 99, true}, {R, 99, false, 100, true}},
     {"VPIS3604: ResponseThread() ERROR. LastPageFound equals NextPagePtr (99)"}},
};

TEST(ResponsePageCursorTest, ProcessesEveryWrittenPageOnceInRingOrder) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    ResponsePageCursor cursor;
    // Each scenario gets a fresh cursor and reporter, so no page or message carries over.
    cursor.Restart(s.start);
    testing_support::RecordingReporter reporter{&MessageText};
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.kind) {
        case Step::kAck:
        case Step::kReinitKept:
          // A coupler that kept its page memory needs no restart; its new pointer is handled just
          // like one from an acknowledgement.
          cursor.SeeNextPagePtr(step.nextPagePtr);
          break;
        case Step::kReinitLost:
          // After a loss the old position means nothing, so the cursor starts over: pointer 65
          // makes 64 the next page read.
          cursor.Restart(step.nextPagePtr);
          break;
        case Step::kRead: {
          const uint16_t page = cursor.PageToRead();
          EXPECT_EQ(page, step.page);
          // The order is that of the loop: choose the page, note the pointer the answer carries,
          // then judge the answer. In the last scenario pointer 99 arrives with page 99 itself,
          // which sets off the message although the page is processed.
          cursor.SeeNextPagePtr(step.nextPagePtr);
          // An empty page is passed with page number 0, and the final 4 is the driver number seen
          // in VPIS3604.
          EXPECT_EQ(cursor.TakeAnswer(page, step.empty, step.empty ? 0 : page, reporter, 4),
                    step.processed);
          break;
        }
      }
    }
    std::vector<std::string> texts;
    for (const auto& m : reporter.Messages()) texts.push_back(m.text);
    EXPECT_EQ(texts, s.messages);
  }
}

TEST(ResponsePageCursorTest, BacklogCountsWrittenPagesNotProcessed) {
  ResponsePageCursor cursor;
  cursor.Restart(64);
  EXPECT_EQ(cursor.Backlog(), 1);  // 2047, the page before the pointer
  cursor.SeeNextPagePtr(70);
  // Waiting are 2047 and 64 to 69, which makes 7.
  EXPECT_EQ(cursor.Backlog(), 7);
  testing_support::RecordingReporter reporter;
  // An empty answer also takes its page off the backlog, so the loop moves on to 64 and does not
  // stick at 2047.
  cursor.TakeAnswer(2047, true, 0, reporter, 1);
  EXPECT_EQ(cursor.Backlog(), 6);
  EXPECT_EQ(cursor.FirstUnprocessed(), 64);
  // Eight steps lead from 2040 over 2047 to 64 and six more to 70. Equal pages give 0, so distance
  // alone cannot tell a full ring from an empty one.
  EXPECT_EQ(RingDistance(2040, 70), 14);
  EXPECT_EQ(RingDistance(70, 70), 0);
  EXPECT_EQ(PageAfter(2047), 64);
}

}  // namespace
}  // namespace ey36
