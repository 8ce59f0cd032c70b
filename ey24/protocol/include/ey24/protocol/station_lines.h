// The EY2400 layout of the station status file: a header and one line per substation with its
// AS type, status and time stamp.
#pragma once

#include <string>
#include <string_view>

#include "frame/station_file_lines.h"

namespace ey24 {

inline constexpr const char* kStationHeader =
    "Group Number     AS Type                 Status             Timestamp";

// The AS type from character 9 of the line about the station; "Not Defined" when the line is
// shorter than 9 characters or the letter is not in the table.
std::string AsTypeName(std::string_view line);

// The description a line about the station gives: its AS type.
frame::StationDescription DescribeStation(std::string_view line);

// "%3d        %16s        %15s        %14s" and the line end.
std::string StationLine(int station, std::string_view typeName, bool connected,
                        std::string_view timestamp);

// The edit of an update of an existing file: the line whose first three characters hold the
// station's number is rewritten (an unknown type keeping the one recorded before), else the
// station's line is appended.
frame::StationFileEdit PlanStationUpdate(std::string_view content, int station,
                                         std::string_view typeName, bool connected,
                                         std::string_view timestamp);

extern const frame::StationLineLayout kStationLineLayout;

}  // namespace ey24
