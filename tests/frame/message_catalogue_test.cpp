/*
 * Drives a message catalogue over a small table and reads back what reaches a capturing channel. A
 * report picks its row by id, is dropped if the id is outside the table or its flag is off, and is
 * otherwise formatted, prefixed with the id and handed on with its class. The captured lines are
 * shared state, so they are cleared before each test.
 */
#include "frame/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "capture_channel.h"

namespace {

using frame_test::CaptureChannel;

// The second field is the flag at load, which RestoreLoadFlags brings back; row 1 alone starts
// switched off.
const frame::CatalogueEntry kEntries[] = {
    {"T%02d: zero", true},
    {"T%02d: one %s", false},
    {"T%02d: long %s", true},
    {"T%02d: value %d of %s", true},
};

class MessageCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { CaptureChannel::Clear(); }
  frame::MessageCatalogue catalogue{kEntries, &CaptureChannel::Emit};
};

TEST_F(MessageCatalogueTest, EnabledMessageGoesOutWithIdPrefixAndClass) {
  // Id, class and driver number come first, then the arguments for the rest of the format: 7 fills
  // %02d, 42 and gate fill %d and %s.
  catalogue.ReportMessage(3, 32, 7, 42, "gate");
  auto lines = CaptureChannel::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].msgClass, 32);
  EXPECT_EQ(lines[0].text, "<Msg ID = 3> T07: value 42 of gate");
}

TEST_F(MessageCatalogueTest, DisabledMessageNeverReachesTheChannel) {
  catalogue.ReportMessage(1, 0, 5, "x");
  EXPECT_TRUE(CaptureChannel::Lines().empty());
  catalogue.SetFlag(1, 1);
  catalogue.ReportMessage(1, 64, 5, "x");
  ASSERT_EQ(CaptureChannel::Lines().size(), 1u);
  EXPECT_EQ(CaptureChannel::Lines()[0].text, "<Msg ID = 1> T05: one x");
  catalogue.SetFlag(0, 0);
  catalogue.ReportMessage(0, 8, 5);
  EXPECT_EQ(CaptureChannel::Lines().size(), 1u);
}

TEST_F(MessageCatalogueTest, ReportsThroughTheReporterSeam) {
  // The call goes through the base class, so it must end in the same formatting and the same
  // channel.
  frame::Reporter& reporter = catalogue;
  reporter.Report(0, 8, 12);
  ASSERT_EQ(CaptureChannel::Lines().size(), 1u);
  EXPECT_EQ(CaptureChannel::Lines()[0].text, "<Msg ID = 0> T12: zero");
  EXPECT_EQ(CaptureChannel::Lines()[0].msgClass, 8);
}

TEST_F(MessageCatalogueTest, LongLinesAreCutAt1023Characters) {
  const std::string argument(3000, 'a');
  catalogue.ReportMessage(2, 32, 1, argument.c_str());
  auto lines = CaptureChannel::Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The text is cut at 1023 first, then the prefixed line again.
  const std::string prefix = "<Msg ID = 2> ";
  // The prefix takes 13 characters and "T01: long " 10, so 1000 of the 3000 letters remain.
  ASSERT_EQ(lines[0].text.size(), 1023u);
  EXPECT_EQ(lines[0].text.substr(0, prefix.size() + 10), prefix + "T01: long ");
  EXPECT_EQ(lines[0].text.back(), 'a');
}

TEST_F(MessageCatalogueTest, IdsOutsideTheTableAreDropped) {
  catalogue.ReportMessage(-1, 32, 1);
  // The table has ids 0 to 3, so 4 is the first one past its end.
  catalogue.ReportMessage(4, 32, 1);
  catalogue.ReportMessage(100000, 32, 1);
  EXPECT_TRUE(CaptureChannel::Lines().empty());
  EXPECT_EQ(catalogue.Text(4), nullptr);
  EXPECT_EQ(catalogue.Flag(-1), 0);
}

TEST_F(MessageCatalogueTest, RestoreLoadFlagsUndoesChanges) {
  catalogue.SetFlag(0, 0);
  catalogue.SetFlag(1, 7);
  catalogue.RestoreLoadFlags();
  EXPECT_EQ(catalogue.Flag(0), 1);
  EXPECT_EQ(catalogue.Flag(1), 0);
}

}  // namespace
