#include "frame/trace_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ey24/driver_profile.h"
#include "ey36/driver_profile.h"
#include "calendar_time.h"

namespace {

using testing_support::CalendarTime;

// FormatTraceText takes a va_list, so this wrapper lets the tests pass plain arguments.
std::string Ey24Text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = frame::FormatTraceText(format, args);
  va_end(args);
  return text;
}

TEST(TraceFormat, FileNamesCarryDriverNumberAndOpeningStamp) {
  const std::tm opened = CalendarTime(2026, 3, 5, 9, 7, 3);
  EXPECT_EQ(frame::TraceFileName(ey36::kDriverProfile.trace.filePrefix, 1, opened),
            "S3601_260305_090703.dat");
  EXPECT_EQ(frame::TraceFileName(ey24::kDriverProfile.trace.filePrefix, 12, opened),
            "S2N12_260305_090703.dat");
  EXPECT_EQ(frame::TraceFileName(ey36::kDriverProfile.trace.filePrefix, 7,
                                 CalendarTime(2000, 12, 31, 23, 59, 59)),
            "S3607_001231_235959.dat");
  EXPECT_EQ(frame::TraceFilePattern(ey36::kDriverProfile.trace.filePrefix, 1), "S3601*.dat");
  EXPECT_EQ(frame::TraceFilePattern(ey24::kDriverProfile.trace.filePrefix, 12), "S2N12*.dat");
}

TEST(TraceFormat, LineIsTimeMillisecondsBlankTextCrLf) {
  EXPECT_EQ(frame::TraceLine(CalendarTime(2026, 3, 5, 9, 7, 3), 45, "TX : 01 02"),
            "05/03/26 09:07:03.045 TX : 01 02\r\n");
  EXPECT_EQ(frame::TraceLine(CalendarTime(2026, 12, 25, 23, 59, 59), 999, ""),
            "25/12/26 23:59:59.999 \r\n");
}

TEST(TraceFormat, FilesToDeleteLeaveRoomForTheNewFile) {
  const std::vector<std::string> four = {"a", "b", "c", "d"};
  struct Case {
    std::size_t found;
    unsigned fileCount;
    std::vector<std::string> deleted;
  };
  // The new file counts towards fileCount, so 4 found with 3 kept deletes 4 - 2 = 2, taken from
  // the front of the list. A count of 0 gives the same result as 1.
  const Case cases[] = {
      {4, 3, {"a", "b"}},            // four present, three kept: two go
      {3, 3, {"a"}},                 // exactly full
      {2, 3, {}},                    // room left
      {0, 3, {}},                    // nothing there
      {4, 1, {"a", "b", "c", "d"}},  // only the new file stays
      {2, 0, {"a", "b"}},            // cannot keep fewer than the new one
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> listing(four.begin(), four.begin() + c.found);
    EXPECT_EQ(frame::TraceFilesToDelete(listing, c.fileCount), c.deleted)
        << c.found << " found, " << c.fileCount << " kept";
  }
}

TEST(TraceFormat, Ey24TextIsFormattedAndCutAt255) {
  EXPECT_EQ(Ey24Text("TX %s%s", "P01240H/", ""), "TX P01240H/");
  EXPECT_EQ(Ey24Text("TX LFCR"), "TX LFCR");
  const std::string longText(300, 'x');
  const std::string cut = Ey24Text("RX %s", longText.c_str());
  // The limit covers the whole text: "RX " takes 3 characters, which leaves 252 of the 300.
  EXPECT_EQ(cut.size(), 255u);
  EXPECT_EQ(cut, "RX " + std::string(252, 'x'));
  EXPECT_EQ(Ey24Text(nullptr), "s2n_log error");
}

TEST(TraceFormat, Ey36TextJoinsTagAndText) {
  EXPECT_EQ(frame::FormatTaggedTraceText("TX", "10 02 F7"), "TX : 10 02 F7");
  EXPECT_EQ(frame::FormatTaggedTraceText("RX", ""), "RX : ");
  // A null tag or text gives no value, whereas empty text is valid and gives "RX : ".
  EXPECT_FALSE(frame::FormatTaggedTraceText(nullptr, "x").has_value());
  EXPECT_FALSE(frame::FormatTaggedTraceText("TX", nullptr).has_value());
}

}  // namespace
