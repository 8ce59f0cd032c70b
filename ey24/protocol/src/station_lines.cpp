#include "ey24/protocol/station_lines.h"

#include <cctype>
#include <cstdio>
#include <optional>

namespace ey24 {

namespace {

constexpr std::size_t kTypeColumn = 11;
constexpr std::size_t kTypeWidth = 16;

// The first three characters as a decimal number; nullopt when they hold no digits, so that a
// blank line is never taken for station 0.
std::optional<int> LeadingNumber(std::string_view text) {
  text = text.substr(0, 3);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  int value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

std::string LayoutLine(int station, const frame::StationDescription& description, bool connected,
                       std::string_view timestamp) {
  return StationLine(station, description.typeName, connected, timestamp);
}

frame::StationFileEdit LayoutPlan(std::string_view content, int station,
                                  const frame::StationDescription& description, bool connected,
                                  std::string_view timestamp) {
  return PlanStationUpdate(content, station, description.typeName, connected, timestamp);
}

}  // namespace

const frame::StationLineLayout kStationLineLayout{kStationHeader, &LayoutLine, &LayoutPlan};

std::string AsTypeName(std::string_view line) {
  if (line.size() < 9) return frame::kNotDefined;
  switch (line.size() > 9 ? line[9] : '\0') {
    case 'A':
      return "RSZ 307";
    case 'B':
      return "MICOS K10";
    case 'C':
      return "ECOS 1000";
    case 'D':
      return "RSK 400";
    case 'E':
      return "RSE 330";
    case 'F':
      return "NETCOM";
    case 'G':
      return "RSZ 308";
    case 'H':
      return "IF 12/24";
    case 'I':
      return "RSZ 406";
    case 'J':
      return "RSE 430";
    case 'K':
      return "ECOS 440-451";
    case 'L':
      return "ECU 434";
    case 'M':
      return "Not used";
    case 'N':
      return "RRK 100";
    case 'O':
      return "Not used";
    default:
      return frame::kNotDefined;
  }
}

frame::StationDescription DescribeStation(std::string_view line) {
  frame::StationDescription description;
  description.typeName = AsTypeName(line);
  return description;
}

std::string StationLine(int station, std::string_view typeName, bool connected,
                        std::string_view timestamp) {
  const std::string type(typeName);
  const std::string stamp(timestamp);
  char line[512];
  std::snprintf(line, sizeof line, "%3d        %16s        %15s        %14s%s", station,
                type.c_str(), connected ? "CONNECTED" : "NOT CONNECTED", stamp.c_str(),
                frame::kLineEnd);
  return line;
}

frame::StationFileEdit PlanStationUpdate(std::string_view content, int station,
                                         std::string_view typeName, bool connected,
                                         std::string_view timestamp) {
  const std::optional<frame::StationFileLine> found = frame::FindStationLine(
      content, [station](std::string_view text) { return LeadingNumber(text) == station; });
  if (!found)
    return frame::AppendStationLine(content, StationLine(station, typeName, connected, timestamp));
  std::string type(typeName);
  // An unknown type never hides the one recorded before.
  if (type == frame::kNotDefined && found->text.size() > kTypeColumn)
    type = std::string(found->text.substr(kTypeColumn, kTypeWidth));
  return frame::ReplaceStationLine(*found, StationLine(station, type, connected, timestamp));
}

}  // namespace ey24
