// The EY3600 layout of the station status file: a header and one line per station with its
// type, status, number of MFAs, index soft, EPROM and time stamp; and the description a page
// answer gives of a station.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "frame/reporter.h"
#include "frame/station_file_lines.h"

namespace ey36 {

inline constexpr const char* kStationHeader =
    "Group Number |     AS Type |        Status | Number of MFA | Index Soft | EPROM | Timestamp";

// Where the status and the timestamp stand in a station line.
inline constexpr std::size_t kStatusColumn = 29;
inline constexpr std::size_t kStatusWidth = 13;
inline constexpr std::size_t kTimestampColumn = 82;
inline constexpr std::size_t kStationLineLength = 98;  // without the line end

// "%12d | %11s | %13s | %13d |        %3x |   %3x | %s" and the line end.
std::string StationLine(int station, const frame::StationDescription& description, bool connected,
                        std::string_view timestamp);

// The edit of an update of an existing file: the line that starts with the station's number in
// twelve columns is rewritten (an unknown description changing only status and time), else the
// station's line is appended.
frame::StationFileEdit PlanStationUpdate(std::string_view content, int station,
                                         const frame::StationDescription& description,
                                         bool connected, std::string_view timestamp);

extern const frame::StationLineLayout kStationLineLayout;

// Type name and number of MFAs of a station code, as the station code table gives them: the
// MFA count, 0 for a code outside the table (the name is then "Not Defined").
using StationCodeLookup = std::function<int(std::uint8_t code, std::string* typeName)>;

// The description from a page answer, EPROM in group 7 b0, station code in b1 and index soft in
// b2 (groups counted from 1, group k at offsets 5k+1..5k+4). An empty span is no answer. A code
// outside the table reports message 636 and gives an unknown description.
frame::StationDescription DescribeStationFromAnswer(std::span<const std::uint8_t> answer,
                                                    const StationCodeLookup& lookup,
                                                    int driverNumber, frame::Reporter& reporter);

}  // namespace ey36
