// Lines of the station status file and the edit an update makes, as pure functions over text.
// Files hold CR LF line ends; every text here is the bytes on disk. The line layout is the
// driver's (StationLineLayout of its profile); what is here is common to every layout, and what
// a layout uses is inline, so that a driver's protocol needs the header only.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace frame {

inline constexpr const char* kNotDefined = "Not Defined";
inline constexpr const char* kLineEnd = "\r\n";

// "%2d\%02d\%04d %02dh%02d": day, month, year, hour, minute.
std::string StationTimestamp(const std::tm& local);

// What a line shows about a station, as far as the layout has columns for it. An unknown
// description (known false) leaves a listed station's columns as the layout says.
struct StationDescription {
  std::string typeName = kNotDefined;
  int mfaCount = 0;
  std::uint8_t indexSoft = 0;
  std::uint8_t eprom = 0;
  bool known = false;
};

// One change of an existing file: data takes the place of the replaced bytes at offset (the old
// line with its line end; 0 bytes at the file's end appends). Lines after it keep their bytes.
struct StationFileEdit {
  std::int64_t offset = 0;
  std::string data;
  std::size_t replaced = 0;
};

// The content after the edit.
std::string ApplyStationFileEdit(std::string_view content, const StationFileEdit& edit);

// A line of an existing file, after the header.
struct StationFileLine {
  std::size_t begin = 0;
  std::string_view text;  // without the line end
  std::size_t next = 0;   // where the following line begins
};

// The first line after the header whose text matches; a last line without a line end counts too.
template <class Matches>
std::optional<StationFileLine> FindStationLine(std::string_view content, Matches matches) {
  std::size_t begin = content.find('\n');
  if (begin == std::string_view::npos) return std::nullopt;
  ++begin;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    std::string_view text = content.substr(begin, end - begin);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (matches(text)) return StationFileLine{begin, text, next};
    begin = next;
  }
  return std::nullopt;
}

// A new line at the end; a last line without its line end gets one first, so that the new line
// never runs into it.
inline StationFileEdit AppendStationLine(std::string_view content, std::string line) {
  StationFileEdit edit{static_cast<std::int64_t>(content.size()), std::move(line), 0};
  if (!content.empty() && content.back() != '\n') edit.data.insert(0, kLineEnd);
  return edit;
}

inline StationFileEdit ReplaceStationLine(const StationFileLine& found, std::string line) {
  return {static_cast<std::int64_t>(found.begin), std::move(line), found.next - found.begin};
}

// The content of a file made anew: the header, its line end and one station line.
std::string NewStationFile(std::string_view header, std::string_view stationLine);

// A driver's layout of the file: its header line (without line end), a station's line (with its
// line end) and the edit of an update of an existing file whose header was written before.
struct StationLineLayout {
  const char* header = "";
  std::string (*line)(int station, const StationDescription& description, bool connected,
                      std::string_view timestamp) = nullptr;
  StationFileEdit (*plan)(std::string_view content, int station,
                          const StationDescription& description, bool connected,
                          std::string_view timestamp) = nullptr;
};

}  // namespace frame
