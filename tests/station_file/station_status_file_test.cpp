#include "frame/station_status_file.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "ey24/driver_profile.h"
#include "ey24/protocol/station_lines.h"
#include "ey36/driver_profile.h"
#include "ey36/station_lines.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "recording_reporter.h"
#include "scratch_directory.h"

namespace {

using testing_support::ScratchDirectory;

// An id outside the table gives nullptr. The %02d takes the driver number, so driver 7 appears as
// "VPIS2N07".
const char* StationMessageText(int id) {
  static const std::map<int, const char*> texts = {
      {248, "VPIS2N%02d> ManagingStationsStatusFile(), unable to get back the system time"},
      {169, "VPIS36%02d: ManagingStationsStatusFile(), unable to get back the system time"},
      {636, "VPIS36%02d: Station code %d is not defined"},
  };
  const auto found = texts.find(id);
  return found == texts.end() ? nullptr : found->second;
}

// The station code table as the ey36link driver gives it, reduced to what the tests use.
int LookupCode(std::uint8_t code, std::string* typeName) {
  // Codes other than 21 and 200 give "Not Defined" and 0 MFAs, the result the updates report as
  // message 636. The type name is written only if the caller passed a place for it.
  const char* name = "Not Defined";
  int mfas = 0;
  if (code == 21) name = "EYL 215", mfas = 256;
  if (code == 200) name = "EYE 200", mfas = 128;
  if (typeName != nullptr) *typeName = name;
  return mfas;
}

// A page answer holding group 7 (EPROM, station code, index soft) and a final delimiter.
std::vector<std::uint8_t> Answer(std::uint8_t eprom, std::uint8_t code, std::uint8_t indexSoft) {
  // The three values sit at offsets 36, 37 and 38, so an answer needs at least 39 bytes to hold
  // them; the rest stays zero.
  std::vector<std::uint8_t> answer(46, 0);
  answer[36] = eprom;
  answer[37] = code;
  answer[38] = indexSoft;
  return answer;
}

const std::string kEy24Header = std::string(ey24::kStationHeader) + "\r\n";
const std::string kEy36Header = std::string(ey36::kStationHeader) + "\r\n";
const std::string kStamp = " 5\\03\\2026 09h07";
const std::string kLater = " 5\\03\\2026 10h30";

class StationStatusFileTest : public ::testing::Test {
 protected:
  frame::StationStatusFile Make(const frame::StationFileProfile& layout, int driverNumber) {
    return frame::StationStatusFile(layout, driverNumber, dir.Path(), [this] { return now; });
  }
  // The station registry's update: the station described from its page answer.
  void UpdateFromAnswer(frame::StationStatusFile& file, std::span<const std::uint8_t> answer,
                        int station, int status) {
    file.ManagingStationsStatusFile(
        [&] {
          return ey36::DescribeStationFromAnswer(answer, LookupCode, file.DriverNumber(), reporter);
        },
        station, status, reporter);
  }
  void SetNow(int hour, int minute) {
    now->tm_hour = hour;
    now->tm_min = minute;
  }

  ScratchDirectory dir;
  testing_support::RecordingReporter reporter{StationMessageText};
  // Holds 5 March 2026, 09:07, in std::tm's counting: 126 years after 1900 and month 2 from 0.
  // Resetting it stands for a system clock that can't be read.
  std::optional<std::tm> now = [] {
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 9, tm.tm_min = 7;
    return tm;
  }();
};

TEST_F(StationStatusFileTest, Ey24FirstUpdateWritesHeaderAndOneLine) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  EXPECT_EQ(file.Path(), dir.File("vpiS2N02.chk"));
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  EXPECT_EQ(
      dir.Read("vpiS2N02.chk"),
      kEy24Header + " 12                 RSZ 307              CONNECTED        " + kStamp + "\r\n");
  EXPECT_EQ(file.Flag(), 1);
}

TEST_F(StationStatusFileTest, Ey24ShortLineRewritesStatusAndTimeAndKeepsType) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xD"), 5, true, reporter);
  SetNow(10, 30);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P012"), 12, false, reporter);
  EXPECT_EQ(dir.Read("vpiS2N02.chk"),
            kEy24Header + " 12                 RSZ 307          NOT CONNECTED        " + kLater +
                "\r\n" + "  5                 RSK 400              CONNECTED        " + kStamp +
                "\r\n");
}

TEST_F(StationStatusFileTest, Ey24StationZeroLeavesTheHeaderAlone) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P00040H/xF"), 0, true, reporter);
  const std::string content = dir.Read("vpiS2N02.chk");
  EXPECT_EQ(content.substr(0, kEy24Header.size()), kEy24Header);
  EXPECT_EQ(content.substr(content.size() - 76),
            "  0                  NETCOM              CONNECTED        " + kStamp + "\r\n");
  EXPECT_EQ(content.size(), kEy24Header.size() + 2 * 76);
}

TEST_F(StationStatusFileTest, ClearedFlagMakesTheFileAnew) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 13, true, reporter);
  file.ClearFlag();
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xB"), 14, false, reporter);
  EXPECT_EQ(
      dir.Read("vpiS2N02.chk"),
      kEy24Header + " 14               MICOS K10          NOT CONNECTED        " + kStamp + "\r\n");
}

TEST_F(StationStatusFileTest, MissingFileIsMadeAnewAlsoWithTheFlagSet) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  std::filesystem::remove(dir.File("vpiS2N02.chk"));
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 13, true, reporter);
  EXPECT_EQ(
      dir.Read("vpiS2N02.chk"),
      kEy24Header + " 13                 RSZ 307              CONNECTED        " + kStamp + "\r\n");
}

TEST_F(StationStatusFileTest, NoSystemTimeReportsAndLeavesFileAndFlag) {
  struct Case {
    const frame::StationFileProfile* layout;
    int id;
    const char* text;
  };
  const Case cases[] = {
      {&ey24::kDriverProfile.stationFile, 248,
       "VPIS2N07> ManagingStationsStatusFile(), unable to get back the system time"},
      {&ey36::kDriverProfile.stationFile, 169,
       "VPIS3607: ManagingStationsStatusFile(), unable to get back the system time"},
  };
  for (const Case& c : cases) {
    reporter.Clear();
    now.reset();
    auto file = Make(*c.layout, 7);
    if (c.layout == &ey24::kDriverProfile.stationFile)
      file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
    else
      UpdateFromAnswer(file, std::span<const std::uint8_t>(), 12, 1);
    const auto messages = reporter.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, c.id);
    EXPECT_EQ(messages[0].msgClass, 32);
    EXPECT_EQ(messages[0].text, c.text);
    EXPECT_FALSE(platform::FileExists(file.Path()));
    EXPECT_EQ(file.Flag(), 0);
  }
}

TEST_F(StationStatusFileTest, Ey36UpdateWithoutAnswerKeepsListedColumnsAndAppendsUnlisted) {
  auto file = Make(ey36::kDriverProfile.stationFile, 1);
  const auto answer = Answer(0x12, 21, 0x9A);
  UpdateFromAnswer(file, answer, 12, 1);
  EXPECT_EQ(dir.Read("vpiS3601.chk"),
            kEy36Header +
                "          12 |     EYL 215 |     CONNECTED |           256 |         9a | "
                "   12 | " +
                kStamp + "\r\n");

  SetNow(10, 30);
  UpdateFromAnswer(file, {}, 12, 0);
  UpdateFromAnswer(file, {}, 40, 0);
  EXPECT_EQ(
      dir.Read("vpiS3601.chk"),
      kEy36Header +
          "          12 |     EYL 215 | NOT CONNECTED |           256 |         9a |    12 | " +
          kLater + "\r\n" +
          "          40 | Not Defined | NOT CONNECTED |             0 |          0 |     0 | " +
          kLater + "\r\n");
  EXPECT_TRUE(reporter.Ids().empty());
}

// A station's line that is shorter or longer than the one the update writes: the file is rewritten
// from that line on, so the next station's line and the end of the file stay whole.
TEST_F(StationStatusFileTest, UpdateOfALineOfAnotherLengthLeavesTheNextLinesWhole) {
  const std::string ey24Seven =
      "  7                 RSK 400              CONNECTED        " + kStamp + "\r\n";
  const std::string ey36Seven =
      "           7 |     EYL 215 |     CONNECTED |           256 |         9a |    12 | " +
      kStamp + "\r\n";
  struct Case {
    const char* what;
    const frame::StationFileProfile* layout;
    std::string name;
    std::string header;
    std::string oldFive;
    std::string seven;
  };
  const Case cases[] = {
      {"ey24 short", &ey24::kDriverProfile.stationFile, "vpiS2N01.chk", kEy24Header, "  5 cut\r\n",
       ey24Seven},
      {"ey24 long", &ey24::kDriverProfile.stationFile, "vpiS2N01.chk", kEy24Header,
       "  5" + std::string(200000, '#') + "\r\n", ey24Seven},
      {"ey36 short", &ey36::kDriverProfile.stationFile, "vpiS3601.chk", kEy36Header,
       "           5 | cut\r\n", ey36Seven},
      {"ey36 long", &ey36::kDriverProfile.stationFile, "vpiS3601.chk", kEy36Header,
       "           5 |     EYL 215 |     CONNECTED |           256 |         9a |    12 | " +
           kStamp + std::string(200000, '#') + "\r\n",
       ey36Seven},
  };
  for (const Case& c : cases) {
    auto file = Make(*c.layout, 1);
    dir.Write(c.name, c.header + "first line" + "\r\n");
    // The first update of a run makes the file anew; the next ones edit it.
    if (c.layout == &ey24::kDriverProfile.stationFile)
      file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xD"), 3, true, reporter);
    else
      UpdateFromAnswer(file, {}, 3, 1);
    const std::string three = dir.Read(c.name).substr(c.header.size());
    dir.Write(c.name, c.header + three + c.oldFive + c.seven);
    SetNow(10, 30);
    if (c.layout == &ey24::kDriverProfile.stationFile)
      file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xD"), 5, false, reporter);
    else
      UpdateFromAnswer(file, {}, 5, 0);
    SetNow(9, 7);
    const std::string content = dir.Read(c.name);
    ASSERT_GE(content.size(), c.seven.size()) << c.what;
    EXPECT_EQ(content.substr(0, c.header.size() + three.size()), c.header + three) << c.what;
    EXPECT_EQ(content.substr(content.size() - c.seven.size()), c.seven) << c.what;
    const std::string five =
        content.substr(c.header.size() + three.size(),
                       content.size() - c.header.size() - three.size() - c.seven.size());
    EXPECT_EQ(five.substr(five.size() - 2), "\r\n") << c.what;
    EXPECT_EQ(five.find('\n'), five.size() - 1) << c.what;
    EXPECT_NE(five.find("NOT CONNECTED"), std::string::npos) << c.what;
    EXPECT_NE(five.find(kLater), std::string::npos) << c.what;
  }
}

TEST_F(StationStatusFileTest, Ey36UnknownStationCodeReports636AndKeepsTheListedType) {
  auto file = Make(ey36::kDriverProfile.stationFile, 1);
  UpdateFromAnswer(file, Answer(0x12, 200, 0x01), 12, 1);
  SetNow(10, 30);
  UpdateFromAnswer(file, Answer(0x34, 4, 0x56), 12, 1);
  EXPECT_EQ(
      dir.Read("vpiS3601.chk"),
      kEy36Header +
          "          12 |     EYE 200 |     CONNECTED |           128 |          1 |    12 | " +
          kLater + "\r\n");
  const auto messages = reporter.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].id, 636);
  EXPECT_EQ(messages[0].msgClass, 32);
  EXPECT_EQ(messages[0].text, "VPIS3601: Station code 4 is not defined");
}

TEST_F(StationStatusFileTest, DescriptionFromAnswer) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> answer;
    frame::StationDescription expected;
    bool reported;
  };
  const Case cases[] = {
      {"known code", Answer(0x12, 21, 0x9A), {"EYL 215", 256, 0x9A, 0x12, true}, false},
      {"code outside the table",
       Answer(0x12, 4, 0x9A),
       {"Not Defined", 0, 0x9A, 0x12, false},
       true},
      {"code 0", Answer(0, 0, 0), {"Not Defined", 0, 0, 0, false}, true},
      {"no answer", {}, {}, false},
      {"answer without group 7", std::vector<std::uint8_t>(38, 0x21), {}, false},
  };
  for (const Case& c : cases) {
    reporter.Clear();
    const frame::StationDescription d =
        ey36::DescribeStationFromAnswer(c.answer, LookupCode, 1, reporter);
    EXPECT_EQ(d.typeName, c.expected.typeName) << c.what;
    EXPECT_EQ(d.mfaCount, c.expected.mfaCount) << c.what;
    EXPECT_EQ(d.indexSoft, c.expected.indexSoft) << c.what;
    EXPECT_EQ(d.eprom, c.expected.eprom) << c.what;
    EXPECT_EQ(d.known, c.expected.known) << c.what;
    EXPECT_EQ(reporter.Has(636), c.reported) << c.what;
  }
}

TEST_F(StationStatusFileTest, ExistingFileIsFoundWhateverItsLetterCase) {
  auto file = Make(ey36::kDriverProfile.stationFile, 1);
  UpdateFromAnswer(file, {}, 12, 1);
  std::filesystem::rename(dir.File("vpiS3601.chk"), dir.File("VPIS3601.CHK"));
  UpdateFromAnswer(file, {}, 13, 1);
  EXPECT_EQ(platform::ListFiles(dir.Path(), "*"), std::vector<std::string>{"VPIS3601.CHK"});
  EXPECT_EQ(dir.Read("VPIS3601.CHK").size(), kEy36Header.size() + 2 * 100);
}

TEST_F(StationStatusFileTest, UpdateFindingTheFileHeldByAnotherWriterIsLostNotTruncating) {
  auto file = Make(ey24::kDriverProfile.stationFile, 2);
  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xA"), 12, true, reporter);
  const std::string before = dir.Read("vpiS2N02.chk");

  platform::SharedFile holder;
  ASSERT_EQ(holder.Open(file.Path(), platform::FileAccess::kReadUpdate), platform::OpenResult::kOk);
  platform::SetTimeCompression(1000);  // the bounded wait passes in milliseconds
  for (bool flagSet : {true, false}) {
    if (!flagSet) file.ClearFlag();
    file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xB"), 12, false, reporter);
    EXPECT_EQ(dir.Read("vpiS2N02.chk"), before);
    EXPECT_EQ(file.Flag(), 1);
  }
  platform::SetTimeCompression(1);
  holder.Close();

  file.ManagingStationsStatusFile(ey24::DescribeStation("P01240H/xB"), 12, false, reporter);
  EXPECT_NE(dir.Read("vpiS2N02.chk"), before);
}

}  // namespace
