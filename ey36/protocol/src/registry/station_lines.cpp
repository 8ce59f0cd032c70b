/*
 * Formats and updates the lines of the station status file and reads a station's description from
 * a page answer. DescribeStationFromAnswer fills the description and sets known only for a defined
 * station code. PlanStationUpdate finds the station's line by its number column and returns an
 * edit that appends, replaces or partly changes it. The frame code reaches StationLine and
 * PlanStationUpdate through kStationLineLayout.
 */
#include "ey36/station_lines.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "ey36/message_ids.h"

namespace ey36 {

namespace {

// Group 7 of a page answer: b0 at 5 * 7 + 1.
constexpr std::size_t kEpromOffset = 36;
constexpr std::size_t kStationCodeOffset = 37;
constexpr std::size_t kIndexSoftOffset = 38;

// Both texts are 13 characters long, so one can overwrite the other in place without moving the
// columns behind it.
const char* StatusText(bool connected) { return connected ? "    CONNECTED" : "NOT CONNECTED"; }

}  // namespace

const frame::StationLineLayout kStationLineLayout{kStationHeader, &StationLine, &PlanStationUpdate};

std::string StationLine(int station, const frame::StationDescription& description, bool connected,
                        std::string_view timestamp) {
  const std::string stamp(timestamp);
  char line[512];
  // The number column must keep the same "%12d" as the key in PlanStationUpdate, or existing lines
  // would no longer be found.
  std::snprintf(line, sizeof line, "%12d | %11s | %13s | %13d |        %3x |   %3x | %s%s", station,
                description.typeName.c_str(), StatusText(connected), description.mfaCount,
                static_cast<unsigned>(description.indexSoft),
                static_cast<unsigned>(description.eprom), stamp.c_str(), frame::kLineEnd);
  return line;
}

frame::StationFileEdit PlanStationUpdate(std::string_view content, int station,
                                         const frame::StationDescription& description,
                                         bool connected, std::string_view timestamp) {
  char key[32];
  // The full padded width is compared, so station 5 does not match the line of station 55.
  std::snprintf(key, sizeof key, "%12d", station);
  const std::string_view keyText(key);
  const std::optional<frame::StationFileLine> found = frame::FindStationLine(
      content,
      [keyText](std::string_view text) { return text.substr(0, keyText.size()) == keyText; });
  const std::string fullLine = StationLine(station, description, connected, timestamp);
  // A new station gets a full line even if its description is not known, since there are no
  // earlier columns to keep.
  if (!found) return frame::AppendStationLine(content, fullLine);
  if (description.known) return frame::ReplaceStationLine(*found, fullLine);

  // Keep the columns the station reported before; only status and time change. A damaged short
  // line is padded so that both columns fit.
  std::string line(found->text);
  if (line.size() < kStationLineLength) line.resize(kStationLineLength, ' ');
  line.replace(kStatusColumn, kStatusWidth, StatusText(connected));
  line.replace(kTimestampColumn, std::min(timestamp.size(), line.size() - kTimestampColumn),
               timestamp);
  // The found text is edited without its line end, so one is added back.
  line.append(frame::kLineEnd);
  return frame::ReplaceStationLine(*found, std::move(line));
}

// The caller must look at known: with an undefined code, eprom and indexSoft are filled in but the
// type is not.
frame::StationDescription DescribeStationFromAnswer(std::span<const std::uint8_t> answer,
                                                    const StationCodeLookup& lookup,
                                                    int driverNumber, frame::Reporter& reporter) {
  frame::StationDescription description;
  // An answer too short to hold group 7 says nothing about the station.
  if (answer.size() <= kIndexSoftOffset) return description;
  description.eprom = answer[kEpromOffset];
  description.indexSoft = answer[kIndexSoftOffset];
  const std::uint8_t code = answer[kStationCodeOffset];
  std::string typeName;
  // A missing lookup counts as an undefined code, just like a result of 0. The name goes into a
  // local first, so nothing a failed lookup wrote reaches the description.
  const int mfaCount = lookup ? lookup(code, &typeName) : 0;
  if (mfaCount == 0) {
    reporter.Report(msg::kStationCodeIsNotDefined, frame::kClassInfo, driverNumber,
                    static_cast<int>(code));
    return description;
  }
  description.typeName = std::move(typeName);
  description.mfaCount = mfaCount;
  description.known = true;
  return description;
}

}  // namespace ey36
