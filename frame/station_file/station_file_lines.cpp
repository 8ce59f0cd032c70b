/*
 * Builds station file text in memory: the timestamp, an edit spliced into existing content, and
 * the content of a new file.
 */
#include "frame/station_file_lines.h"

#include <algorithm>
#include <cstdio>

namespace frame {

std::string StationTimestamp(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "%2d\\%02d\\%04d %02dh%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

std::string ApplyStationFileEdit(std::string_view content, const StationFileEdit& edit) {
  // Both values are clamped to the content: with 10 bytes, offset 8 and replaced 5, only the last
  // 2 bytes give way; an offset past the end appends.
  const std::size_t offset = std::min(static_cast<std::size_t>(edit.offset), content.size());
  const std::size_t replaced = std::min(edit.replaced, content.size() - offset);
  std::string result(content.substr(0, offset));
  result.append(edit.data).append(content.substr(offset + replaced));
  return result;
}

std::string NewStationFile(std::string_view header, std::string_view stationLine) {
  std::string content(header);
  content.append(kLineEnd).append(stationLine);
  return content;
}

}  // namespace frame
