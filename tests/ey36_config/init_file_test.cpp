#include "ey36/config/init_file.h"
#include "ey36/config/init_file_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "ey36/config/line_scanner.h"
#include "ey36/config/log_keys.h"
#include "ey36/message_catalogue_data.h"
#include "recording_reporter.h"

namespace ey36 {
namespace {

using testing_support::RecordingReporter;

class InitFileTest : public ::testing::Test {
 protected:
  void Apply(std::string_view text) {
    InitFileEnv env{reporter, 7, [this](int island) {
                      islands.insert(island);
                      return !failIslands;
                    }};
    ApplyInitFileText(text, "vpiS3607.int", env, config);
  }
  std::vector<int> Ids() const { return reporter.Ids(); }
  std::string TextOf(int id) const {
    for (const auto& m : reporter.Messages())
      if (m.id == id) return m.text;
    return "";
  }

  RecordingReporter reporter{&MessageText};
  InitConfig config;
  std::set<int> islands;
  bool failIslands = false;
};

TEST(LineScannerTest, BlanksInThePatternAreOptionalInTheLine) {
  std::vector<ScannedValue> v;
  EXPECT_EQ(ScanLine("PC_NUMBER=31999", "PC_NUMBER = %u", v), 1);
  EXPECT_EQ(v[0].number, 31999);
  EXPECT_EQ(ScanLine("PC_NUMBER   =   5 TRAILING", "PC_NUMBER = %u", v), 1);
  EXPECT_EQ(ScanLine("  PC_CALL_TIMEOUT=30", " PC_CALL_TIMEOUT = %u", v), 1);
  EXPECT_EQ(ScanLine("  PC_NUMBER=30", "PC_NUMBER = %u", v), 0);
  EXPECT_EQ(ScanLine("PC_NUMBER = X", "PC_NUMBER = %u", v), 0);
  EXPECT_EQ(ScanLine("PC_NUMBER = 99999999999999999999999", "PC_NUMBER = %u", v), 1);
  EXPECT_GT(v[0].number, 0xFFFFFFFFll);
  EXPECT_EQ(ScanLine("ROUTEL_I1000 = A 1 B", "ROUTEL_I%03d = %s %d %s", v), 1);
  EXPECT_EQ(ScanLine("ROUTEL_I005 = 0123 32512 RT", "ROUTEL_I%03d = %s %d %s", v), 4);
  EXPECT_EQ(v[0].number, 5);
  EXPECT_EQ(v[3].text, "RT");
}

TEST_F(InitFileTest, EmptyFileKeepsTheDefaults) {
  Apply("");
  EXPECT_EQ(config.pcNumber, 31744);
  EXPECT_EQ(config.maxInitTime, 0);
  EXPECT_EQ(config.pcCallTimeout, 60);
  EXPECT_EQ(config.modemReset, "ATZ");
  EXPECT_EQ(config.modemDialPrefix, "ATDT");
  EXPECT_EQ(config.modemAutoAnswer, "ATS0=1");
  EXPECT_EQ(config.maxWaitTimerSemaphoreTelegram, 15);
  EXPECT_EQ(config.stationsInitDelayMs, 3000);
  EXPECT_EQ(config.asCheckTimeFilter, 10);
  EXPECT_EQ(config.asCheckTimeRefresh, 60);
  EXPECT_FALSE(config.routelMode);
  EXPECT_EQ(config.trace, ey36::kTraceDefaults);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(InitFileTest, LowerCaseKeyWithoutBlanksIsAccepted) {
  Apply("pc_number=31999\r\n");
  EXPECT_EQ(config.pcNumber, 31999);
  EXPECT_TRUE(config.problemLines.empty());
  EXPECT_EQ(Ids(), std::vector<int>{398});
  EXPECT_EQ(TextOf(398), "VPIS3607: ReadInitFile() PC Number is set to 31999");
}

struct RejectedCase {
  std::string line;
  std::vector<int> ids;
};

class RejectedLineTest : public InitFileTest, public ::testing::WithParamInterface<RejectedCase> {};

TEST_P(RejectedLineTest, ReportsAndKeepsTheDefaults) {
  Apply("// the one line\r\n" + GetParam().line);
  EXPECT_EQ(Ids(), GetParam().ids);
  EXPECT_EQ(config.problemLines, std::vector<int>{2});
  InitConfig defaults;
  EXPECT_EQ(config.pcNumber, defaults.pcNumber);
  EXPECT_EQ(config.maxInitTime, defaults.maxInitTime);
  EXPECT_EQ(config.pcCallTimeout, defaults.pcCallTimeout);
  EXPECT_EQ(config.stationsInitDelayMs, defaults.stationsInitDelayMs);
  EXPECT_EQ(config.maxWaitTimerSemaphoreTelegram, defaults.maxWaitTimerSemaphoreTelegram);
  EXPECT_EQ(config.masterVpi, defaults.masterVpi);
  EXPECT_EQ(config.asCheckTimeRefresh, 60);
  EXPECT_EQ(config.modemReset, defaults.modemReset);
  EXPECT_FALSE(config.routelMode);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RejectedLineTest,
    ::testing::Values(
        RejectedCase{"PC_NUMBER = 32000", {396, 397}},
        RejectedCase{"PC_NUMBER = 31743", {396, 397}},
        RejectedCase{"PC_NUMBER = 4294999040", {396, 397}},
        RejectedCase{"MAX_INIT_TIME = 0", {399, 400}},
        RejectedCase{"MAX_INIT_TIME = 101", {399, 400}},
        RejectedCase{" PC_CALL_TIMEOUT = 19", {420}}, RejectedCase{"PC_CALL_TIMEOUT = 121", {420}},
        RejectedCase{"MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 33", {657}},
        RejectedCase{"MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 0", {657}},
        RejectedCase{"STATIONS_INIT_DELAY = 31", {661}},
        RejectedCase{"STATIONS_INIT_DELAY = 0", {661}}, RejectedCase{"MASTER_VPI = 33", {428}},
        RejectedCase{"AS_CHECK_TIME_REFRESH = 5", {665, 664}},
        RejectedCase{"AS_CHECK_TIME_REFRESH = 1441", {665, 664}},
        RejectedCase{"MODEM_RESET = " + std::string(101, 'A'), {422}},
        RejectedCase{"ROUTEL_I000 = 123 32512 ID", {409}},
        RejectedCase{"ROUTEL_I256 = 123 32512 ID", {409}},
        RejectedCase{"ROUTEL_I001 = 123 32511 ID", {410, 411}},
        RejectedCase{"ROUTEL_I001 = 123 32512", {435}}, RejectedCase{"PC_NUMBER = ABC", {435}},
        RejectedCase{"SOMETHING ELSE", {435}}));

TEST_F(InitFileTest, RejectionsNameFileLineAndText) {
  Apply("// comment\r\n\r\nPC_NUMBER = 32000\r\nbogus\r\n");
  EXPECT_EQ(TextOf(396),
            "VPIS3607: ReadInitFile() File 'vpiS3607.int' Line 3 (PC_NUMBER = 32000). Invalid PC "
            "number");
  EXPECT_EQ(TextOf(435),
            "VPIS3607: ReadInitFile() File 'vpiS3607.int' Line (4) is invalid ('BOGUS')");
  EXPECT_EQ(config.problemLines, (std::vector<int>{3, 4}));
}

TEST_F(InitFileTest, AcceptedValuesAreStored) {
  Apply(
      "MAX_INIT_TIME = 100\n"
      "WRITE_DATE_TIME\n"
      "PC_CALL_TIMEOUT = 20\n"
      "modem_reset = atz0\n"
      "MODEM_DIAL_PERFIX = atdp0w\n"
      "MODEM_AUTO_ANSWER = ATS0=2\n"
      "MAX_WAIT_TIMER_SEMAPHORE_TELEGRAM = 32\n"
      "STATIONS_INIT_DELAY = 30\n"
      "MASTER_VPI = 32\n"
      "AS_CHECK_TIME_FILTER = 0\n"
      "AS_CHECK_TIME_REFRESH = 0\n");
  EXPECT_EQ(config.maxInitTime, 100);
  EXPECT_TRUE(config.writeDateTime);
  EXPECT_EQ(config.pcCallTimeout, 20);
  EXPECT_EQ(config.modemReset, "ATZ0");
  EXPECT_EQ(config.modemDialPrefix, "ATDP0W");
  EXPECT_EQ(config.modemAutoAnswer, "ATS0=2");
  EXPECT_EQ(config.maxWaitTimerSemaphoreTelegram, 32);
  EXPECT_EQ(config.stationsInitDelayMs, 30000);
  EXPECT_EQ(config.masterVpi, 32);
  EXPECT_EQ(config.asCheckTimeFilter, 0);
  EXPECT_EQ(config.asCheckTimeRefresh, 0);
  EXPECT_EQ(Ids(), (std::vector<int>{401, 402, 421, 423, 425, 427, 656, 660, 429, 647, 663}));
  EXPECT_TRUE(config.problemLines.empty());
  EXPECT_EQ(TextOf(660), "VPIS3607: ReadInitFile() STATIONS_INIT_DELAY is set to 30s");
}

TEST_F(InitFileTest, CheckFilterAboveSixtyIsKeptWithAWarning) {
  Apply("AS_CHECK_TIME_FILTER=90");
  EXPECT_EQ(config.asCheckTimeFilter, 90);
  EXPECT_EQ(Ids(), (std::vector<int>{647, 648}));
  EXPECT_EQ(config.problemLines, std::vector<int>{1}) << "kept, but out of range";
}

TEST_F(InitFileTest, RefreshRejectionReportsBoundsAndDefault) {
  Apply("AS_CHECK_TIME_REFRESH = 5");
  EXPECT_EQ(TextOf(665),
            "VPIS3607: ReadInitFile() AS_CHECK_TIME_REFRESH is set to an incorrect value 5min, "
            "valid is between 15min and 1440min or 0min to disable the mechanism");
  EXPECT_EQ(TextOf(664),
            "VPIS3607: ReadInitFile() AS_CHECK_TIME_REFRESH is set to default value 60min");
}

TEST_F(InitFileTest, RoutelLinesDefineRoutelsAndTheirIslands) {
  Apply(
      "ROUTEL_I005 = 0041227654321 32513 Routel-five\n"
      "ROUTEL_I005 = 999 32514 other\n"
      "ROUTEL_I007 = 12 32767 R7\n");
  ASSERT_TRUE(config.routels[5]);
  EXPECT_EQ(config.routels[5]->telephoneNumber, "0041227654321");
  EXPECT_EQ(config.routels[5]->RoutelIdentification, "ROUTEL-FIVE");
  EXPECT_EQ(config.routels[5]->pcNumber, 32513);
  ASSERT_TRUE(config.routels[7]);
  EXPECT_TRUE(config.routelMode);
  EXPECT_EQ(islands, (std::set<int>{5, 7}));
  EXPECT_EQ(Ids(), (std::vector<int>{416, 417, 418, 419, 414, 416, 417, 418}));
  EXPECT_EQ(TextOf(414),
            "VPIS3607: ReadInitFile() line 2 WARNING: Routel number 05 already defined");
  EXPECT_EQ(config.problemLines, std::vector<int>{2});
}

TEST_F(InitFileTest, TooLongTelephoneNumberLeavesAnEmptyRecord) {
  Apply("ROUTEL_I003 = " + std::string(101, '1') + " 32512 ID\n");
  ASSERT_TRUE(config.routels[3]);
  EXPECT_TRUE(config.routels[3]->telephoneNumber.empty());
  EXPECT_FALSE(config.routelMode);
  EXPECT_EQ(Ids(), std::vector<int>{415});
  EXPECT_EQ(config.problemLines, std::vector<int>{1});
}

TEST_F(InitFileTest, IslandAllocationFailureLeavesTheRoutelUndefined) {
  failIslands = true;
  Apply("ROUTEL_I003 = 1 32512 ID\n");
  EXPECT_FALSE(config.routels[3]);
  EXPECT_EQ(Ids(), std::vector<int>{413});
}

TEST_F(InitFileTest, IncallAnywhereMakesRoutelLinesIgnored) {
  Apply("ROUTEL_I005 = 1 32512 ID\n// INCALL in a comment counts not\nINCALL\n");
  EXPECT_FALSE(config.routels[5]);
  EXPECT_TRUE(config.incomingCallsOnly);
  EXPECT_TRUE(config.routelMode);
  EXPECT_EQ(Ids(), (std::vector<int>{408, 430, 431}));
  EXPECT_EQ(config.problemLines, std::vector<int>{1});
  EXPECT_EQ(TextOf(430), "VPIS3607: ReadInitFile() This VPI (7) is set for incoming calls only");
}

TEST_F(InitFileTest, CommentedIncallDoesNotCount) {
  Apply("ROUTEL_I005 = 1 32512 ID\n//INCALL\n");
  EXPECT_TRUE(config.routels[5]);
  EXPECT_FALSE(config.incomingCallsOnly);
}

TEST_F(InitFileTest, TraceKeysAndTheirDefaultsReport) {
  Apply(" LOG_ENABLED = y\n NB_LOG_FILES = 4\n");
  EXPECT_TRUE(config.trace.enabled);
  EXPECT_EQ(config.trace.fileCount, 4);
  EXPECT_EQ(config.trace.periodMinutes, 60);
  EXPECT_EQ(Ids(), (std::vector<int>{434, 432, 631}));
  EXPECT_EQ(TextOf(631),
            "VPIS3607: ReadInitFile() PC to Routel modem Log Period set to default value : 60 "
            "minutes");
}

TEST_F(InitFileTest, TraceDisabledByAnyOtherCharacterWithoutMessage) {
  Apply("LOG_ENABLED = N\n");
  EXPECT_FALSE(config.trace.enabled);
  EXPECT_TRUE(Ids().empty());
}

TEST_F(InitFileTest, ReadInitFileMissingFileFails) {
  InitFileEnv env{reporter, 7, {}};
  EXPECT_FALSE(ReadInitFile("/nonexistent/vpiS3607.int", env, config));
  EXPECT_EQ(TextOf(394),
            "VPIS3607: ReadInitFile() Initialization file '/nonexistent/vpiS3607.int' not found!");
}

TEST(InitFileNameTest, TwoDigits) { EXPECT_EQ(InitFileName(3), "vpiS3603.int"); }

TEST(LogKeysTest, OnlyGivenKeysChangeWithTheirMessages) {
  RecordingReporter reporter{&MessageText};
  frame::TraceSettings settings = ey36::kTraceDefaults;
  ApplyLogKeys(
      ParseLogKeys("  // LOG_PERIOD = 5\r\n LOG_PERIOD = 15\r\nLOG_ENABLED = n\r\nX=1\r\n"),
      settings, reporter, 2);
  EXPECT_EQ(settings.periodMinutes, 15);
  EXPECT_EQ(settings.fileCount, 12);
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{628, 630}));
}

TEST(LogKeysTest, ReaderReportsMissingFile) {
  RecordingReporter reporter{&MessageText};
  frame::TraceSettings settings = ey36::kTraceDefaults;
  UpdateLogInfoFromInitFile("/nonexistent/vpiS3602.int", 2)(settings, reporter);
  EXPECT_EQ(reporter.Ids(), std::vector<int>{455});
  EXPECT_EQ(settings, ey36::kTraceDefaults);
}

}  // namespace
}  // namespace ey36

namespace ey36 {
namespace {

TEST(LogKeysTest, ReaderReportsOnlyWhatChanges) {
  const std::string path = ::testing::TempDir() + "vpiS3609.int";
  {
    std::ofstream out(path, std::ios::binary);
    out << " LOG_ENABLED = Y\r\n LOG_PERIOD = 15\r\n";
  }
  testing_support::RecordingReporter reporter{&MessageText};
  frame::TraceSettings settings = ey36::kTraceDefaults;
  frame::TraceSettingsReader read = UpdateLogInfoFromInitFile(path, 9);
  read(settings, reporter);
  read(settings, reporter);
  EXPECT_TRUE(settings.enabled);
  EXPECT_EQ(settings.periodMinutes, 15);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{628, 629}));
  std::filesystem::remove(path);
  read(settings, reporter);
  read(settings, reporter);
  EXPECT_EQ(reporter.Ids(), (std::vector<int>{628, 629, 455}));
}

}  // namespace
}  // namespace ey36
