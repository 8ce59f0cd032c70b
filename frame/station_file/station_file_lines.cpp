/*
 * Formats station lines in two layouts and plans the edit that brings one into a file's content.
 * The planners look for the station's line after the header: a line found is replaced, otherwise
 * the new one goes at the end. They touch no file; the edit holds an offset, the new bytes and the
 * number of old bytes they replace. ApplyStationFileEdit carries out such an edit on a string.
 */
#include "frame/station_file_lines.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace frame {

namespace {

// Offsets count from the start of the whole content, header included, so that an edit can use them
// as they are.
struct LineSpan {
  std::size_t begin = 0;
  std::string_view text;  // without the line end
  std::size_t next = 0;   // where the following line begins
};

// The lines after the header, with their offsets; a last line without a line end counts too.
template <typename Visit>
bool ForEachStationLine(std::string_view content, Visit visit) {
  // Content without a line end is a header alone, so nothing is visited.
  std::size_t begin = content.find('\n');
  if (begin == std::string_view::npos) return false;
  ++begin;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view text = content.substr(begin, end - begin);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The visitor returns true to stop the walk, which then returns true as well.
    if (visit(LineSpan{begin, text, next})) return true;
    begin = next;
  }
  return false;
}

// The first three characters as a decimal number; nullopt when they hold no digits, so that a
// blank line is never taken for station 0.
std::optional<int> LeadingNumber(std::string_view text) {
  // " 12" gives 12 and "-5 " gives -5. Three characters at most also keep the value from
  // overflowing.
  text = text.substr(0, 3);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // isdigit is undefined for negative values, which a plain char above 127 can be, hence the cast.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  int value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    value = value * 10 + (text[i++] - '0');
  return negative ? -value : value;
}

// A new line goes at the end; a last line without its line end gets one first, so that the new
// line never runs into it.
StationFileEdit AppendLine(std::string_view content, std::string line) {
  // Nothing is replaced, so the offset is the end of the content.
  StationFileEdit edit{static_cast<std::int64_t>(content.size()), std::move(line), 0};
  if (!content.empty() && content.back() != '\n') edit.data.insert(0, kLineEnd);
  return edit;
}

StationFileEdit ReplaceLine(const LineSpan& found, std::string line) {
  // The replaced bytes run up to the next line and so include the old line end; the new line must
  // bring its own.
  return {static_cast<std::int64_t>(found.begin), std::move(line), found.next - found.begin};
}

// Both texts are 13 characters wide, so a change of status does not move the columns after it.
const char* StatusText36(bool connected) { return connected ? "    CONNECTED" : "NOT CONNECTED"; }

// The type begins after three digits and eight spaces in the format of Ey24StationLine; the two
// must change together.
constexpr std::size_t kEy24TypeColumn = 11;
constexpr std::size_t kEy24TypeWidth = 16;

}  // namespace

// tm_mon counts from 0 and tm_year from 1900: day 5, month 2, year 124 at 7:09 gives " 5\03\2024
// 07h09".
std::string StationTimestamp(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "%2d\\%02d\\%04d %02dh%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

// The tenth character holds the type letter. A line of exactly nine characters has none and falls
// to the default.
std::string Ey24AsTypeName(std::string_view line) {
  if (line.size() < 9) return kNotDefined;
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
      return kNotDefined;
  }
}

std::string Ey24StationLine(int station, std::string_view typeName, bool connected,
                            std::string_view timestamp) {
  // A string_view need not end in a NUL, which %s requires, so both are copied first.
  const std::string type(typeName);
  const std::string stamp(timestamp);
  char line[512];
  std::snprintf(line, sizeof line, "%3d        %16s        %15s        %14s%s", station,
                type.c_str(), connected ? "CONNECTED" : "NOT CONNECTED", stamp.c_str(), kLineEnd);
  return line;
}

std::string Ey36StationLine(int station, const StationDescription& description, bool connected,
                            std::string_view timestamp) {
  const std::string stamp(timestamp);
  char line[512];
  // The station fills the first 12 columns, which PlanEy36Update uses as its search key. The
  // widths are minimums: a longer type name pushes the later columns to the right.
  std::snprintf(line, sizeof line, "%12d | %11s | %13s | %13d |        %3x |   %3x | %s%s", station,
                description.typeName.c_str(), StatusText36(connected), description.mfaCount,
                static_cast<unsigned>(description.indexSoft),
                static_cast<unsigned>(description.eprom), stamp.c_str(), kLineEnd);
  return line;
}

StationFileEdit PlanEy24Update(std::string_view content, int station, std::string_view typeName,
                               bool connected, std::string_view timestamp) {
  std::optional<LineSpan> found;
  ForEachStationLine(content, [&](const LineSpan& line) {
    // An empty optional differs from every station, so lines without a number are passed over.
    if (LeadingNumber(line.text) != station) return false;
    found = line;
    return true;
  });
  if (!found) return AppendLine(content, Ey24StationLine(station, typeName, connected, timestamp));
  // The recorded type is taken with its padding, so that %16s prints those 16 columns back
  // unchanged.
  std::string type(typeName);
  // An unknown type never hides the one recorded before.
  if (type == kNotDefined && found->text.size() > kEy24TypeColumn)
    type = std::string(found->text.substr(kEy24TypeColumn, kEy24TypeWidth));
  return ReplaceLine(*found, Ey24StationLine(station, type, connected, timestamp));
}

StationFileEdit PlanEy36Update(std::string_view content, int station,
                               const StationDescription& description, bool connected,
                               std::string_view timestamp) {
  char key[32];
  // Station 7 becomes eleven spaces and "7", so comparing all 12 characters can't confuse it with
  // 17 or 70.
  std::snprintf(key, sizeof key, "%12d", station);
  const std::string_view keyText(key);
  std::optional<LineSpan> found;
  ForEachStationLine(content, [&](const LineSpan& line) {
    if (line.text.substr(0, keyText.size()) != keyText) return false;
    found = line;
    return true;
  });
  const std::string fullLine = Ey36StationLine(station, description, connected, timestamp);
  if (!found) return AppendLine(content, fullLine);
  // A known description replaces every column, so the old line is of no use.
  if (description.known) return ReplaceLine(*found, fullLine);

  // Keep the columns the station reported before; only status and time change. A damaged short
  // line is padded so that both columns fit.
  std::string line(found->text);
  if (line.size() < kEy36LineLength) line.resize(kEy36LineLength, ' ');
  line.replace(kEy36StatusColumn, kEy36StatusWidth, StatusText36(connected));
  // As many characters are overwritten as the new timestamp has, or what is left of the line if
  // that is less.
  line.replace(kEy36TimestampColumn, std::min(timestamp.size(), line.size() - kEy36TimestampColumn),
               timestamp);
  // The span's text came without its line end, yet the replacement covers it, so it is added back.
  line.append(kLineEnd);
  return ReplaceLine(*found, std::move(line));
}

// Offset and length are clamped to the content: with 10 bytes, offset 8 and 5 bytes to replace,
// only the last 2 go.
std::string ApplyStationFileEdit(std::string_view content, const StationFileEdit& edit) {
  const std::size_t offset = std::min(static_cast<std::size_t>(edit.offset), content.size());
  const std::size_t replaced = std::min(edit.replaced, content.size() - offset);
  std::string result(content.substr(0, offset));
  result.append(edit.data).append(content.substr(offset + replaced));
  return result;
}

// The station line already carries its line end; only the header needs one here.
std::string Ey24NewFile(std::string_view stationLine) {
  std::string content(kEy24StationHeader);
  content.append(kLineEnd).append(stationLine);
  return content;
}

std::string Ey36NewFile(std::string_view stationLine) {
  std::string content(kEy36StationHeader);
  content.append(kLineEnd).append(stationLine);
  return content;
}

}  // namespace frame
