/*
 * Checks how the text of the init file becomes settings and messages. Each table row is parsed
 * from scratch, and the test compares the reported ids, the resulting settings and the numbers of
 * the faulty lines. Two further tests cover the message wording and the use before a trace line,
 * where just the trace keys count and successes stay silent. The reporter collects ids in order,
 * so a row also fixes the sequence of its messages.
 */
#include "ey24/protocol/init_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "reporter_fixture.h"

namespace {

// The rows fill this by position, so the order of the fields must match the table below. A field
// left at 10, false, 7 or 1440 expects the default to survive.
struct InitCase {
  const char* content;
  const char* ids;
  int timeRingOff;
  bool initSpRes;
  bool refresh;
  int fileCount;
  int period;
  bool logEnabled;
  // Counted from 1 over the whole text, including skipped and empty lines.
  std::vector<int> problemLines;
};

class InitFileTable : public testing::TestWithParam<InitCase> {};

TEST_P(InitFileTable, SettingsAndMessages) {
  const InitCase& c = GetParam();
  auto reporter = ey24_test::CatalogueReporter();
  const ey24::InitSettings s = ey24::ParseInitFile(c.content, reporter, 2);
  EXPECT_EQ(ey24_test::IdsText(reporter), c.ids) << c.content;
  EXPECT_EQ(s.timeRingOff, c.timeRingOff) << c.content;
  EXPECT_EQ(s.initSpRes, c.initSpRes) << c.content;
  EXPECT_EQ(s.refresh, c.refresh) << c.content;
  EXPECT_EQ(s.trace.fileCount, c.fileCount) << c.content;
  EXPECT_EQ(s.trace.periodMinutes, c.period) << c.content;
  EXPECT_EQ(s.trace.enabled, c.logEnabled) << c.content;
  EXPECT_EQ(s.problemLines, c.problemLines) << c.content;
}

// The first valid line for a key wins: after REFRESH=N a later REFRESH=Y is neither applied nor
// reported. A faulty line does not use up the key, so "(REFRESH=Y)" gives 494 and the next line
// still gives 492. A line without "=" but with its brackets is passed over silently, as is one
// that starts with "$" or a blank. TIMERINGOFF takes 60 but not 0, and a missing bracket is
// reported ahead of the value, hence 486 for "<TIMERINGOFF = 61".
INSTANTIATE_TEST_SUITE_P(
    Keys, InitFileTable,
    testing::Values(
        InitCase{"", "", 10, false, false, 7, 1440, false, {}},
        InitCase{"<refresh = y>\r\n", "491", 10, false, true, 7, 1440, false, {}},
        InitCase{"<REFRESH=YES>\r\n", "493", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<REFRESH=N>\n<REFRESH=Y>\n", "492", 10, false, false, 7, 1440, false, {}},
        InitCase{"<REFRESH Y>\n<REFRESH=Y>\n", "491", 10, false, true, 7, 1440, false, {}},
        InitCase{"(REFRESH=Y)\n<REFRESH=N>\n", "494,492", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<TIMERINGOFF = 0>\n", "485", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<TIMERINGOFF = 60>\n", "484", 60, false, false, 7, 1440, false, {}},
        InitCase{"<TIMERINGOFF = 61\n", "486", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<INITSPRES=Y>\n", "487", 10, true, false, 7, 1440, false, {}},
        InitCase{"<INITSPRES=n>\n", "488", 10, false, false, 7, 1440, false, {}},
        InitCase{"<INITSPRES=1>\n", "489", 10, false, false, 7, 1440, false, {1}},
        InitCase{"(INITSPRES=Y>\n", "490", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<LOG_PERIOD=30>\n<LOG_PERIOD=60>\n", "566", 10, false, false, 7, 30, false, {}},
        InitCase{"<NB_LOG_FILES=3>\n<LOG_ENABLED=y>\n", "565,564", 10, false, false, 3, 1440, true, {}},
        InitCase{"<LOG_ENABLED=yes>\n", "497", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<LOG_ENABLED=Y\n", "498", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<NB_LOG_FILES=3\n", "495", 10, false, false, 7, 1440, false, {1}},
        InitCase{"<LOG_PERIOD 5>\n", "", 10, false, false, 7, 1440, false, {}},
        InitCase{"$<REFRESH=Y>\n\n <REFRESH=Y>\n", "", 10, false, false, 7, 1440, false, {}},
        InitCase{"[REFRESH=Y>]<\n", "491", 10, false, true, 7, 1440, false, {}},
        InitCase{"$ lines count from 1, skipped ones too\r\n\r\n<TIMERINGOFF = 0>\r\n<REFRESH=YES>\r\n",
                 "485,493", 10, false, false, 7, 1440, false, {3, 4}}));

TEST(Ey24InitFile, MessageTexts) {
  auto reporter = ey24_test::CatalogueReporter();
  // The argument 2 shows up as the "02" in the "VPIS2N02>" prefix of each text.
  ey24::ParseInitFile("<TIMERINGOFF=15>\n<LOG_ENABLED = Y>\n<LOG_PERIOD=60>\n", reporter, 2);
  ASSERT_EQ(reporter.Messages().size(), 3u);
  EXPECT_EQ(reporter.Messages()[0].text,
            "VPIS2N02> ColdStart() TimeRingOff parameter from InitFile 15");
  EXPECT_EQ(reporter.Messages()[1].text, "VPIS2N02> LOG_ENABLED is 'Y'");
  EXPECT_EQ(reporter.Messages()[2].text, "VPIS2N02> Log Period is 60");
  for (const auto& m : reporter.Messages()) EXPECT_EQ(m.msgClass, 32);
}

TEST(Ey24InitFile, BeforeATraceLineOnlyTraceKeyFailuresAreReported) {
  auto reporter = ey24_test::CatalogueReporter();
  const ey24::InitSettings s = ey24::ParseInitFile(
      "<REFRESH=Y>\n<NB_LOG_FILES=4\n<LOG_PERIOD 9\n<LOG_ENABLED=X>\n<NB_LOG_FILES=4>\n", reporter,
      2, ey24::InitFileUse::kTraceLine);
  // REFRESH=Y leaves no trace here, neither message nor setting. The broken NB_LOG_FILES line
  // gives 502, and the valid one at the end still sets 4 without a message.
  EXPECT_EQ(ey24_test::IdsText(reporter), "502,503,504");
  EXPECT_FALSE(s.refresh);
  EXPECT_EQ(s.trace.fileCount, 4);
  EXPECT_FALSE(s.trace.enabled);

  reporter.Clear();
  ey24::ParseInitFile("<LOG_ENABLED=Y\n<LOG_ENABLED=Y>\n", reporter, 2,
                      ey24::InitFileUse::kTraceLine);
  // The unclosed line alone is reported; the correct LOG_ENABLED after it adds nothing.
  EXPECT_EQ(ey24_test::IdsText(reporter), "505");

  reporter.Clear();
  ey24::ReportInitFileMissing(reporter, 2, ey24::InitFileUse::kTraceLine);
  ey24::ReportInitFileMissing(reporter, 2);
  // A missing file has its own id for each use: 506 before a trace line, 499 otherwise.
  EXPECT_EQ(ey24_test::IdsText(reporter), "506,499");
}

}  // namespace
