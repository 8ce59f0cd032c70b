#include "frame/station_file_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ey24/protocol/station_lines.h"
#include "ey36/station_lines.h"
#include "calendar_time.h"

namespace {

using testing_support::CalendarTime;

// A day below 10 is padded with a space, not a zero. Both stamps are 16 characters long, so
// replacing one by the other keeps the length of a line.
const std::string kStamp = " 5\\03\\2026 09h07";
const std::string kLater = "25\\12\\2026 23h59";

TEST(StationFileLines, TimestampIsDayMonthYearHourMinuteWithBackslashes) {
  EXPECT_EQ(frame::StationTimestamp(CalendarTime(2026, 3, 5, 9, 7)), kStamp);
  EXPECT_EQ(frame::StationTimestamp(CalendarTime(2026, 12, 25, 23, 59)), kLater);
  EXPECT_EQ(kStamp.size(), 16u);
}

TEST(StationFileLines, Ey24AsTypeFromCharacterNine) {
  struct Case {
    std::string line;
    const char* type;
  };
  const Case cases[] = {
      {"P01240H/A", "Not Defined"},  // 9 characters: there is no character 9
      {"P012", "Not Defined"},        {"", "Not Defined"},
      {"P01240H/xA", "RSZ 307"},      {"P01240H/xB", "MICOS K10"},
      {"P01240H/xC", "ECOS 1000"},    {"P01240H/xD", "RSK 400"},
      {"P01240H/xE", "RSE 330"},      {"P01240H/xF", "NETCOM"},
      {"P01240H/xG", "RSZ 308"},      {"P01240H/xH", "IF 12/24"},
      {"P01240H/xI", "RSZ 406"},      {"P01240H/xJ", "RSE 430"},
      {"P01240H/xK", "ECOS 440-451"}, {"P01240H/xL", "ECU 434"},
      {"P01240H/xM", "Not used"},     {"P01240H/xN", "RRK 100"},
      {"P01240H/xO", "Not used"},     {"P01240H/xP", "Not Defined"},
      {"P01240H/xa", "Not Defined"},  {"P01240H/xA trailing", "RSZ 307"},
  };
  for (const Case& c : cases) EXPECT_EQ(ey24::AsTypeName(c.line), c.type) << c.line;
}

TEST(StationFileLines, Ey24StationLineIs75CharactersWithItsLineEnd) {
  const std::string line = ey24::StationLine(12, "RSZ 307", true, kStamp);
  EXPECT_EQ(line,
            " 12"
            "        "
            "         RSZ 307"
            "        "
            "      CONNECTED"
            "        " +
                kStamp + "\r\n");
  EXPECT_EQ(line.size(), 76u);  // 75 with a single line-end character
  EXPECT_EQ(ey24::StationLine(7, "Not Defined", false, kStamp),
            "  7             Not Defined          NOT CONNECTED        " + kStamp + "\r\n");
}

TEST(StationFileLines, Ey36StationLineIs98CharactersWithColumnsInPlace) {
  frame::StationDescription description{"EYL 215", 256, 0x9A, 0x12, true};
  const std::string line = ey36::StationLine(12, description, true, kStamp);
  EXPECT_EQ(line,
            "          12 |     EYL 215 |     CONNECTED |           256 |         9a |    "
            "12 | " +
                kStamp + "\r\n");
  EXPECT_EQ(line.size(), 100u);
  EXPECT_EQ(line.substr(29, 13), "    CONNECTED");
  EXPECT_EQ(line.substr(82, 16), kStamp);
  EXPECT_EQ(std::string(ey36::kStationHeader).size(), 91u);

  const std::string unknown = ey36::StationLine(3, frame::StationDescription{}, false, kStamp);
  EXPECT_EQ(unknown,
            "           3 | Not Defined | NOT CONNECTED |             0 |          0 |     "
            "0 | " +
                kStamp + "\r\n");
}

const std::string kEy24Header = std::string(ey24::kStationHeader) + "\r\n";

TEST(StationFileLines, Ey24UpdatePlans) {
  const std::string line5 = ey24::StationLine(5, "RSK 400", true, kStamp);
  const std::string line12 = ey24::StationLine(12, "RSZ 307", true, kStamp);
  const std::string file = kEy24Header + line5 + line12;
  struct Case {
    const char* what;
    std::string content;
    int station;
    std::string type;
    std::int64_t offset;
    std::string data;
  };
  const Case cases[] = {
      {"listed station rewritten in place", file, 12, "NETCOM",
       static_cast<std::int64_t>(kEy24Header.size() + line5.size()),
       ey24::StationLine(12, "NETCOM", false, kLater)},
      {"unknown type keeps the listed one", file, 12, "Not Defined",
       static_cast<std::int64_t>(kEy24Header.size() + line5.size()),
       ey24::StationLine(12, "RSZ 307", false, kLater)},
      {"new station appended", file, 99, "Not Defined", static_cast<std::int64_t>(file.size()),
       ey24::StationLine(99, "Not Defined", false, kLater)},
      {"station 0 never matches the header", file, 0, "RSZ 307",
       static_cast<std::int64_t>(file.size()), ey24::StationLine(0, "RSZ 307", false, kLater)},
      {"blank line is not station 0", kEy24Header + "\r\n", 0, "RSZ 307",
       static_cast<std::int64_t>(kEy24Header.size() + 2),
       ey24::StationLine(0, "RSZ 307", false, kLater)},
      {"header without its line end gets one before the new line",
       kEy24Header.substr(0, kEy24Header.size() - 2), 5, "RSK 400",
       static_cast<std::int64_t>(kEy24Header.size() - 2),
       "\r\n" + ey24::StationLine(5, "RSK 400", false, kLater)},
      {"header only", kEy24Header, 5, "RSK 400", static_cast<std::int64_t>(kEy24Header.size()),
       ey24::StationLine(5, "RSK 400", false, kLater)},
  };
  for (const Case& c : cases) {
    const frame::StationFileEdit edit =
        ey24::PlanStationUpdate(c.content, c.station, c.type, false, kLater);
    EXPECT_EQ(edit.offset, c.offset) << c.what;
    EXPECT_EQ(edit.data, c.data) << c.what;
  }
}

const std::string kEy36Header = std::string(ey36::kStationHeader) + "\r\n";

TEST(StationFileLines, Ey36UpdatePlans) {
  const frame::StationDescription known{"EYL 215", 256, 0x9A, 0x12, true};
  const frame::StationDescription unknown{};
  const std::string line12 = ey36::StationLine(12, known, true, kStamp);
  const std::string line120 = ey36::StationLine(120, known, true, kStamp);
  const std::string file = kEy36Header + line120 + line12;
  const auto at12 = static_cast<std::int64_t>(kEy36Header.size() + line120.size());

  struct Case {
    const char* what;
    int station;
    frame::StationDescription description;
    std::int64_t offset;
    std::string data;
  };
  const Case cases[] = {
      {"known description replaces the whole line", 12,
       frame::StationDescription{"EYE 200", 128, 0x01, 0x02, true}, at12,
       ey36::StationLine(12, {"EYE 200", 128, 0x01, 0x02, true}, false, kLater)},
      {"unknown description changes status and time only", 12, unknown, at12,
       "          12 |     EYL 215 | NOT CONNECTED |           256 |         9a |    12 | " +
           kLater + "\r\n"},
      {"unlisted station appended with what is known", 1, unknown,
       static_cast<std::int64_t>(file.size()), ey36::StationLine(1, unknown, false, kLater)},
  };
  for (const Case& c : cases) {
    const frame::StationFileEdit edit =
        ey36::PlanStationUpdate(file, c.station, c.description, false, kLater);
    EXPECT_EQ(edit.offset, c.offset) << c.what;
    EXPECT_EQ(edit.data, c.data) << c.what;
  }
}

TEST(StationFileLines, Ey36ShortDamagedLineIsPaddedNotOverrun) {
  const std::string file = kEy36Header + "          12 | cut\r\n";
  const frame::StationFileEdit edit =
      ey36::PlanStationUpdate(file, 12, frame::StationDescription{}, true, kLater);
  EXPECT_EQ(edit.offset, static_cast<std::int64_t>(kEy36Header.size()));
  EXPECT_EQ(edit.data.size(), 100u);
  EXPECT_EQ(edit.data.substr(0, 18), "          12 | cut");
  EXPECT_EQ(edit.data.substr(29, 13), "    CONNECTED");
  EXPECT_EQ(edit.data.substr(82), kLater + "\r\n");
}

TEST(StationFileLines, NewFilesStartWithTheHeader) {
  EXPECT_EQ(frame::NewStationFile(ey24::kStationHeader, "line\r\n"), kEy24Header + "line\r\n");
  EXPECT_EQ(frame::NewStationFile(ey36::kStationHeader, "line\r\n"), kEy36Header + "line\r\n");
}

// Whatever the file held, an update changes the line of its station (or appends one) and leaves
// every other line byte for byte as it was.
std::vector<std::string> SplitKeepingEnds(const std::string& content) {
  // Joining the pieces gives the content back exactly: "a\r\nb" splits into "a\r\n" and "b", and
  // empty content gives no pieces. Only '\n' ends a line, so a '\r' stays with its text.
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    end = end == std::string::npos ? content.size() : end + 1;
    lines.push_back(content.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

// The station number as a line of the layout starts with it.
std::string Key(bool ey36, int station) {
  // The padding is part of the key. With it station 1 is "  1" in the narrow layout and can't
  // match " 10".
  char key[16];
  std::snprintf(key, sizeof key, ey36 ? "%12d" : "%3d", station);
  return key;
}

// Lets lines be compared by their text where an update had to add a missing line end.
std::string Strip(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST(StationFileLines, UpdatesNeverTouchOtherLines) {
  std::mt19937 random(20261218);
  const frame::StationDescription known{"EYL 215", 256, 0x9A, 0x12, true};
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto someLine = [&](bool ey36, int station) {
    switch (pick(6)) {
      case 0:
        return std::string();
      case 1:
        return std::string(static_cast<std::size_t>(pick(300)), 'x');
      case 2:
        return Key(ey36, station) + " | cut";
      case 3:
        return Strip(ey36 ? ey36::StationLine(station, known, true, kStamp)
                          : ey24::StationLine(station, "RSK 400", true, kStamp));
      case 4:
        return std::string(static_cast<std::size_t>(pick(5000)), ' ') + "tail";
      default:
        return std::string("garbage \x01\x7f|") + std::to_string(pick(1000));
    }
  };
  for (int round = 0; round < 2000; ++round) {
    const bool ey36 = round % 2 == 1;
    const int target = 1 + pick(9);
    std::string content = (ey36 ? kEy36Header : kEy24Header);
    const int count = pick(8);
    bool placed = false;
    for (int i = 0; i < count; ++i) {
      int station = 1 + pick(9);
      // At most one line per station, as the driver writes them.
      if (station == target) {
        if (placed) station = 10 + i;
        placed = true;
      }
      if (station != target) station = 10 + i;
      content += someLine(ey36, station) + (pick(4) == 0 ? "\n" : "\r\n");
    }
    if (pick(3) == 0 && content.size() > 2) content.resize(content.size() - 2);  // no last line end

    const frame::StationFileEdit edit =
        ey36 ? ey36::PlanStationUpdate(content, target,
                                       pick(2) ? known : frame::StationDescription{}, false, kLater)
             : ey24::PlanStationUpdate(content, target, "NETCOM", false, kLater);
    const std::string after = frame::ApplyStationFileEdit(content, edit);

    std::vector<std::string> before = SplitKeepingEnds(content);
    std::vector<std::string> now = SplitKeepingEnds(after);
    auto isTarget = [&](const std::string& line) {
      const std::string key = Key(ey36, target);
      return line.compare(0, key.size(), key) == 0;
    };
    std::vector<std::string> othersBefore, othersNow;
    for (std::size_t i = 0; i < before.size(); ++i)
      if (i == 0 || !isTarget(before[i])) othersBefore.push_back(Strip(before[i]));
    int targets = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (i != 0 && isTarget(now[i])) {
        ++targets;
        EXPECT_EQ(now[i].substr(now[i].size() - 2), "\r\n") << round;
      } else {
        othersNow.push_back(Strip(now[i]));
      }
    }
    EXPECT_EQ(targets, 1) << "round " << round << "\n" << content;
    EXPECT_EQ(othersNow, othersBefore) << "round " << round << "\n" << content;
    // Lines other than the last keep their line ends too.
    for (std::size_t i = 0; i + 1 < before.size() && i < now.size(); ++i)
      if (!isTarget(before[i]) && !isTarget(now[i])) {
        EXPECT_EQ(before[i], now[i]) << round;
      }
  }
}

}  // namespace
