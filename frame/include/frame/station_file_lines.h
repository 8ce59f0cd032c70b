// Lines of the station status file and the edit an update makes, as pure functions over text.
// Files hold CR LF line ends; every text here is the bytes on disk.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace frame {

inline constexpr const char* kEy24StationHeader =
    "Group Number     AS Type                 Status             Timestamp";
inline constexpr const char* kEy36StationHeader =
    "Group Number |     AS Type |        Status | Number of MFA | Index Soft | EPROM | Timestamp";
inline constexpr const char* kNotDefined = "Not Defined";
inline constexpr const char* kLineEnd = "\r\n";

// Where the status and the timestamp stand in an ey36link station line.
inline constexpr std::size_t kEy36StatusColumn = 29;
inline constexpr std::size_t kEy36StatusWidth = 13;
inline constexpr std::size_t kEy36TimestampColumn = 82;
inline constexpr std::size_t kEy36LineLength = 98;  // without the line end

// "%2d\%02d\%04d %02dh%02d": day, month, year, hour, minute.
std::string StationTimestamp(const std::tm& local);

// ey24link: the AS type from character 9 of the line about the station; "Not Defined" when the
// line is shorter than 9 characters or the letter is not in the table.
std::string Ey24AsTypeName(std::string_view line);

// "%3d        %16s        %15s        %14s" and the line end.
std::string Ey24StationLine(int station, std::string_view typeName, bool connected,
                            std::string_view timestamp);

// What the ey36link line shows about a station. Unknown descriptions (no answer, or a station
// code outside the table) leave a listed station's columns as they are.
struct StationDescription {
  std::string typeName = kNotDefined;
  int mfaCount = 0;
  std::uint8_t indexSoft = 0;
  std::uint8_t eprom = 0;
  bool known = false;
};

// "%12d | %11s | %13s | %13d |        %3x |   %3x | %s" and the line end.
std::string Ey36StationLine(int station, const StationDescription& description, bool connected,
                            std::string_view timestamp);

// One change of an existing file: data takes the place of the replaced bytes at offset (the old
// line with its line end; 0 bytes at the file's end appends). Lines after it keep their bytes.
struct StationFileEdit {
  std::int64_t offset = 0;
  std::string data;
  std::size_t replaced = 0;
};

// The content after the edit.
std::string ApplyStationFileEdit(std::string_view content, const StationFileEdit& edit);

// The edit of an ey24link update of an existing file whose header was written before.
StationFileEdit PlanEy24Update(std::string_view content, int station, std::string_view typeName,
                               bool connected, std::string_view timestamp);

// The edit of an ey36link update of an existing file whose header was written before.
StationFileEdit PlanEy36Update(std::string_view content, int station,
                               const StationDescription& description, bool connected,
                               std::string_view timestamp);

// The content of a file made anew: the header and one station line.
std::string Ey24NewFile(std::string_view stationLine);
std::string Ey36NewFile(std::string_view stationLine);

}  // namespace frame
