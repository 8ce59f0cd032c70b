#include "frame/trace_log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ey24/driver_profile.h"
#include "ey36/driver_profile.h"
#include "frame/trace_settings_cache.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_time.h"
#include "recording_reporter.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// Supplies the recorder's formats. The conversions must match the arguments the log passes,
// because the recorder hands both to vsnprintf. An unlisted id gives null and is recorded with
// empty text.
const char* TraceMessageText(int id) {
  static const std::map<int, const char*> texts = {
      {508, "VPIS36%02d: check_s36_log_file() No log files in current directory"},
      {509, "VPIS36%02d: check_s36_log_file() Unable to create '%s' (s36 log file) : error %d"},
      {510, "VPIS36%02d: check_s36_log_file() S36 log file =  '%s'"},
      {511, "VPIS36%02d: s36_log()s36_log : sprintf error"},
      {249, "No log files in current directory"},
      {250, "Unable to create '%s' (S2N log file) : error %d"},
  };
  const auto found = texts.find(id);
  return found == texts.end() ? nullptr : found->second;
}

// MakeLocalTime yields seconds, hence the factor 1000. Going through local time keeps the stamps
// expected in names and lines independent of the machine's time zone.
std::int64_t LocalMs(int year, int month, int day, int hour, int minute, int second,
                     int millisecond = 0) {
  return *platform::MakeLocalTime(year, month, day, hour, minute, second) * 1000 + millisecond;
}

class TraceLogTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture, so the log must not outlive it; the tests hold it in a
  // local variable.
  std::unique_ptr<frame::TraceLog> Make(const frame::TraceProfile& profile, int driverNumber) {
    frame::TraceLogOptions options;
    options.profile = profile;
    options.driverNumber = driverNumber;
    options.reporter = &reporter;
    options.readSettings = [this](frame::TraceSettings& settings, frame::Reporter&) {
      ++reads;
      settings = fileSettings;
    };
    options.dataDirectory = [this] { return dataDirectory; };
    options.wallNowMs = [this] { return nowMs; };
    return frame::CreateTraceLog(std::move(options));
  }

  // Whole lists are compared, so the order matters: names are expected in ascending order, which
  // for one driver number is also the order of opening.
  std::vector<std::string> TraceFiles() const { return platform::ListFiles(dir.Path(), "*.dat"); }

  ScratchDirectory dir;
  // Initialised from dir, so it has to be declared after it. Tests that need a failing directory
  // overwrite it before the first line.
  std::string dataDirectory = dir.Path();
  testing_support::RecordingReporter reporter{TraceMessageText};
  // Tracing on, a period of 1440 minutes, which is one day, and seven files kept.
  frame::TraceSettings fileSettings{true, 1440, 7};  // what the configuration file says
  int reads = 0;
  std::int64_t nowMs = LocalMs(2026, 3, 5, 9, 7, 3, 45);
};

TEST_F(TraceLogTest, Ey36FirstLineOpensStampedFileAndLaterLinesAppend) {
  auto log = Make(ey36::kDriverProfile.trace, 1);
  ASSERT_NE(log, nullptr);
  log->WriteTagged("TX", "10 02 F7");
  // 3.045 s plus 1.5 s gives the 4.545 s of the second line, while the file keeps the stamp of its
  // opening.
  nowMs += 1500;
  log->WriteTagged("RX", "06");

  const std::string name = "S3601_260305_090703.dat";
  EXPECT_EQ(TraceFiles(), std::vector<std::string>{name});
  EXPECT_EQ(dir.Read(name),
            "05/03/26 09:07:03.045 TX : 10 02 F7\r\n"
            "05/03/26 09:07:04.545 RX : 06\r\n");
  EXPECT_EQ(log->CurrentFilePath(), dir.File(name));
  EXPECT_EQ(reads, 2);

  // The first line finds an empty directory and then opens a file, one report for each; the second
  // line adds none.
  const auto messages = reporter.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].id, 508);
  EXPECT_EQ(messages[0].text, "VPIS3601: check_s36_log_file() No log files in current directory");
  EXPECT_EQ(messages[1].id, 510);
  EXPECT_EQ(messages[1].text,
            "VPIS3601: check_s36_log_file() S36 log file =  '" + dir.File(name) + "'");
}

TEST_F(TraceLogTest, Ey24TracesRequestTextAfterTxAndReportsNoOpening) {
  auto log = Make(ey24::kDriverProfile.trace, 12);
  ASSERT_NE(log, nullptr);
  log->WriteFormatted("TX %s%s", "P01240H/", "");
  frame::TraceWriteFormatted(log.get(), "RX %sLFCR", "P012");

  const std::string name = "S2N12_260305_090703.dat";
  EXPECT_EQ(TraceFiles(), std::vector<std::string>{name});
  EXPECT_EQ(dir.Read(name),
            "05/03/26 09:07:03.045 TX P01240H/\r\n"
            "05/03/26 09:07:03.045 RX P012LFCR\r\n");
  // Only the empty directory is reported; unlike the other driver, this one stays silent about the
  // opened file.
  EXPECT_EQ(reporter.Ids(), std::vector<int>{249});
}

TEST_F(TraceLogTest, SerialLibraryLinesTakeEachDriversForm) {
  // Both logs write to the same directory at the same time; the prefixes keep their files apart.
  auto ey36 = Make(ey36::kDriverProfile.trace, 1);
  auto ey24 = Make(ey24::kDriverProfile.trace, 1);
  frame::TraceWriteDirected(ey36.get(), "TX", "ATZ");
  frame::TraceWriteDirected(ey24.get(), "TX", "P01240H/");
  // The 255 character limit applies here as well: the tag and blank take 3, so 252 characters
  // remain.
  frame::TraceWriteDirected(ey24.get(), "RX", std::string(300, 'x'));
  EXPECT_EQ(dir.Read("S3601_260305_090703.dat"), "05/03/26 09:07:03.045 TX : ATZ\r\n");
  EXPECT_EQ(dir.Read("S2N01_260305_090703.dat"),
            "05/03/26 09:07:03.045 TX P01240H/\r\n"
            "05/03/26 09:07:03.045 RX " +
                std::string(252, 'x') + "\r\n");
}

TEST_F(TraceLogTest, DisabledWritesNothingButReadsTheSettingsForEveryLine) {
  fileSettings.enabled = false;
  auto log = Make(ey36::kDriverProfile.trace, 1);
  for (int i = 0; i < 3; ++i) log->WriteTagged("TX", "01");
  EXPECT_TRUE(TraceFiles().empty());
  // One read per line even while tracing is off, which is how a later switch to on gets noticed.
  EXPECT_EQ(reads, 3);
  EXPECT_TRUE(reporter.Ids().empty());
}

// The bytes of every polled page are traced; a trace switched off must not pay for their text.
TEST_F(TraceLogTest, MadeTextIsMadeOnlyForALineThatIsWritten) {
  auto log = Make(ey36::kDriverProfile.trace, 1);
  int made = 0;
  const frame::TraceText text = [&made] {
    ++made;
    return std::string("00 F7 ");
  };
  fileSettings.enabled = false;
  frame::TraceWriteDirected(log.get(), "RX", text);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(reads, 1);
  fileSettings.enabled = true;
  frame::TraceWriteDirected(log.get(), "RX", text);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(dir.Read("S3601_260305_090703.dat"), "05/03/26 09:07:03.045 RX : 00 F7 \r\n");
}

TEST_F(TraceLogTest, SwitchedOffClosesAndSwitchedOnOpensANewFile) {
  auto log = Make(ey36::kDriverProfile.trace, 1);
  log->WriteTagged("TX", "first");
  fileSettings.enabled = false;
  // The switch takes effect with the next line: this call reads the setting, closes the file and
  // drops its text.
  log->WriteTagged("TX", "lost");
  EXPECT_EQ(log->CurrentFilePath(), "");
  // File names resolve to one second, so the clock must move on for the second file to get a name
  // of its own.
  nowMs += 2000;
  fileSettings.enabled = true;
  log->WriteTagged("TX", "second");

  EXPECT_EQ(TraceFiles(),
            (std::vector<std::string>{"S3601_260305_090703.dat", "S3601_260305_090705.dat"}));
  EXPECT_EQ(dir.Read("S3601_260305_090703.dat"), "05/03/26 09:07:03.045 TX : first\r\n");
  EXPECT_EQ(dir.Read("S3601_260305_090705.dat"), "05/03/26 09:07:05.045 TX : second\r\n");
}

// The first line finds four files and may keep three including its own, so the two oldest go. The
// rotation at the third line removes one more. The file of driver number 2 stays throughout, as it
// does not match the pattern.
TEST_F(TraceLogTest, PeriodOfOneMinuteKeepsThreeFilesWhenFourArePresent) {
  for (const char* old : {"S3601_260101_000000.dat", "S3601_260101_000100.dat",
                          "S3601_260101_000200.dat", "S3601_260101_000300.dat"})
    dir.Write(old, "old\r\n");
  dir.Write("S3602_260101_000000.dat", "other driver number\r\n");
  fileSettings = {true, 1, 3};
  // Starting on a full minute makes the limit easy to follow: 59,999 ms later is still the same
  // file, 60,000 ms later opens the next.
  nowMs = LocalMs(2026, 3, 5, 9, 7, 0);
  auto log = Make(ey36::kDriverProfile.trace, 1);

  log->WriteTagged("TX", "a");
  EXPECT_EQ(TraceFiles(),
            (std::vector<std::string>{"S3601_260101_000200.dat", "S3601_260101_000300.dat",
                                      "S3601_260305_090700.dat", "S3602_260101_000000.dat"}));
  nowMs += 59'999;
  log->WriteTagged("TX", "b");  // still within the minute
  nowMs += 1;
  log->WriteTagged("TX", "c");  // first line after the minute
  EXPECT_EQ(TraceFiles(),
            (std::vector<std::string>{"S3601_260101_000300.dat", "S3601_260305_090700.dat",
                                      "S3601_260305_090800.dat", "S3602_260101_000000.dat"}));
  EXPECT_EQ(dir.Read("S3601_260305_090700.dat"),
            "05/03/26 09:07:00.000 TX : a\r\n05/03/26 09:07:59.999 TX : b\r\n");
  EXPECT_EQ(dir.Read("S3601_260305_090800.dat"), "05/03/26 09:08:00.000 TX : c\r\n");
  EXPECT_FALSE(reporter.Has(508));
}

TEST_F(TraceLogTest, FileThatCannotBeCreatedLosesTheLineAndTheNextLineTriesAgain) {
  // The directory does not exist yet, so the search finds no files and the creation fails with
  // error 2, ENOENT.
  dataDirectory = dir.File("missing");
  auto log = Make(ey36::kDriverProfile.trace, 1);
  log->WriteTagged("TX", "lost");
  const std::string path = dir.File("missing/S3601_260305_090703.dat");
  const auto messages = reporter.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].id, 509);
  EXPECT_EQ(messages[1].text, "VPIS3601: check_s36_log_file() Unable to create '" + path +
                                  "' (s36 log file) : error 2");
  EXPECT_EQ(log->CurrentFilePath(), "");

  std::filesystem::create_directory(dataDirectory);
  // The later stamp in the new name shows that the second attempt builds its name afresh.
  nowMs += 1000;
  log->WriteTagged("TX", "kept");
  EXPECT_EQ(platform::ListFiles(dataDirectory, "*.dat"),
            std::vector<std::string>{"S3601_260305_090704.dat"});
}

TEST_F(TraceLogTest, Ey24CreationFailureNamesFileAndError) {
  dataDirectory = dir.File("missing");
  auto log = Make(ey24::kDriverProfile.trace, 3);
  log->Write("TX FS");
  const auto messages = reporter.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].id, 250);
  EXPECT_EQ(messages[1].text, "Unable to create '" + dir.File("missing/S2N03_260305_090703.dat") +
                                  "' (S2N log file) : error 2");
}

// Report 508 is absent although the directory is empty, so the text must be formed before the
// directory is searched.
TEST_F(TraceLogTest, TaggedLineWithoutTextReports511AndWritesNothing) {
  auto log = Make(ey36::kDriverProfile.trace, 4);
  log->WriteTagged("TX", nullptr);
  EXPECT_EQ(reporter.Ids(), std::vector<int>{511});
  EXPECT_EQ(reporter.Messages()[0].text, "VPIS3604: s36_log()s36_log : sprintf error");
  EXPECT_TRUE(TraceFiles().empty());
}

// A null log is a valid argument for the free trace functions, and an empty pointer for
// DestroyTraceLog, so callers need no check of their own.
TEST_F(TraceLogTest, InstanceWithoutTraceLogTracesNothing) {
  frame::TraceWrite(nullptr, "TX");
  frame::TraceWriteFormatted(nullptr, "TX %s", "P");
  frame::TraceWriteTagged(nullptr, "TX", "01");
  std::unique_ptr<frame::TraceLog> none;
  frame::DestroyTraceLog(none);
  EXPECT_TRUE(TraceFiles().empty());
}

// The reader of a driver: "LOG_ENABLED = Y" switches tracing on, through the cache.
bool ParseEnabled(const std::string& content) {
  return content.find("LOG_ENABLED = Y") != std::string::npos;
}

TEST_F(TraceLogTest, EditingTheConfigurationFileSwitchesTracingAtTheNextLine) {
  const std::string config = "vpiS3601.int";
  dir.Write(config, "LOG_ENABLED = N\r\n");
  // Declared before the log, whose settings callback refers to it, so that it is destroyed after
  // the log.
  frame::TraceSettingsCache<bool> cache(dir.File(config), ParseEnabled);
  frame::TraceLogOptions options;
  options.profile = ey36::kDriverProfile.trace;
  options.driverNumber = 1;
  options.readSettings = [&cache](frame::TraceSettings& settings, frame::Reporter&) {
    // A null result from the cache counts as switched off.
    const bool* enabled = cache.Get();
    settings.enabled = enabled != nullptr && *enabled;
  };
  options.dataDirectory = [this] { return dir.Path(); };
  options.wallNowMs = [this] { return nowMs; };
  auto log = frame::CreateTraceLog(std::move(options));

  log->WriteTagged("TX", "off");
  EXPECT_TRUE(TraceFiles().empty());
  dir.Write(config, "LOG_ENABLED = Y\r\n");  // same size, same tick
  log->WriteTagged("TX", "on");
  EXPECT_EQ(TraceFiles(), std::vector<std::string>{"S3601_260305_090703.dat"});
  dir.Write(config, "LOG_ENABLED = N\r\n");
  log->WriteTagged("TX", "off again");
  // The third line closes the file without adding its own text, so the file ends with "on".
  EXPECT_EQ(log->CurrentFilePath(), "");
  EXPECT_EQ(dir.Read("S3601_260305_090703.dat"), "05/03/26 09:07:03.045 TX : on\r\n");
}

// No wallNowMs is set here, so the log has to take its time from the platform clock, which the
// compression speeds up.
TEST_F(TraceLogTest, RotatesOnTheCompressedPlatformClock) {
  platform::SetTimeCompression(1200);  // a minute in 50 ms
  fileSettings = {true, 1, 3};
  frame::TraceLogOptions options;
  options.profile = ey36::kDriverProfile.trace;
  options.driverNumber = 9;
  options.readSettings = [this](frame::TraceSettings& settings, frame::Reporter&) {
    settings = fileSettings;
  };
  options.dataDirectory = [this] { return dir.Path(); };
  auto log = frame::CreateTraceLog(std::move(options));

  // Five minutes of lines, one per compressed second.
  const std::int64_t end = platform::NowMs() + 5 * 60'000;
  // Five minutes at factor 1200 last about 250 ms. The limit of 30 real seconds ends the loop if
  // the compressed clock does not advance as expected.
  const std::int64_t realDeadline = platform::RealNowMs() + 30'000;
  while (platform::NowMs() < end && platform::RealNowMs() < realDeadline) {
    log->WriteTagged("TX", "01");
    platform::SleepMs(1000);
  }
  // Reset before the assertion, because a failing ASSERT_LT returns from the test at once and
  // would leave the clock compressed for later tests.
  platform::SetTimeCompression(1);
  ASSERT_LT(platform::RealNowMs(), realDeadline);
  // Five minutes with a one-minute period open more than three files, so a count of three shows
  // that rotation and deletion both took place.
  EXPECT_EQ(TraceFiles().size(), 3u);
}

}  // namespace
