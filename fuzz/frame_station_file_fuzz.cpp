// An update of a station status file whatever the file held before.
//
// Input: byte 0 layout (bit 0: the long layout) and whether the description is known (bit 1),
// byte 1 the station, then the file's content. Property: the station ends with exactly one line
// and every other line keeps its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ey24/protocol/station_lines.h"
#include "ey36/station_lines.h"
#include "frame/station_file_lines.h"

namespace {

std::vector<std::string> Lines(const std::string& content) {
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

std::string Strip(std::string line) {
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool longLayout = (data[0] & 1) != 0;
  const int station = data[1];
  const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string stamp = " 5\\03\\2026 09h07";

  frame::StationFileEdit edit;
  if (longLayout) {
    frame::StationDescription description;
    if (data[0] & 2) description = {"EYL 215", 256, 0x9A, 0x12, true};
    edit = ey36::PlanStationUpdate(content, station, description, true, stamp);
  } else {
    edit = ey24::PlanStationUpdate(content, station, "NETCOM", true, stamp);
  }
  const std::string after = frame::ApplyStationFileEdit(content, edit);

  // The lines that are the station's, as the update finds them: after the header, the first
  // line that starts with the station's number.
  auto isStation = [&](const std::string& line) {
    if (longLayout) {
      char key[16];
      std::snprintf(key, sizeof key, "%12d", station);
      return line.compare(0, 12, key) == 0;
    }
    const std::string head = line.substr(0, 3);
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t')) ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == '-' || head[i] == '+')) negative = head[i++] == '-';
    if (i >= head.size() || head[i] < '0' || head[i] > '9') return false;
    int value = 0;
    while (i < head.size() && head[i] >= '0' && head[i] <= '9')
      value = value * 10 + (head[i++] - '0');
    return (negative ? -value : value) == station;
  };
  const std::vector<std::string> before = Lines(content);
  const std::vector<std::string> now = Lines(after);
  std::size_t target = before.size();
  for (std::size_t i = 1; i < before.size(); ++i)
    if (isStation(Strip(before[i]))) {
      target = i;
      break;
    }
  if (before.empty()) return 0;  // no header: the update appends to nothing
  // Lines before the station's keep their bytes; a last line without its line end gets one.
  const std::size_t last = before.size() - 1;
  for (std::size_t i = 0; i < std::min(target, before.size()); ++i) {
    if (i >= now.size()) __builtin_trap();
    if (i == last && target == before.size() && before[i].back() != '\n') {
      if (before[i] + "\r\n" != now[i]) __builtin_trap();
    } else if (before[i] != now[i]) {
      __builtin_trap();
    }
  }
  if (target == before.size()) {
    if (now.size() != before.size() + 1) __builtin_trap();
  } else {
    if (now.size() != before.size()) __builtin_trap();
    for (std::size_t i = target + 1; i < before.size(); ++i)
      if (before[i] != now[i]) __builtin_trap();
  }
  const std::string& line = now[target == before.size() ? before.size() : target];
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) __builtin_trap();
  return 0;
}
