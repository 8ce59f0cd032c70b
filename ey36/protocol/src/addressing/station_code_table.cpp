/*
 * Maps a station code to its type name and number of MFAs by a linear search of a constant table.
 */
#include "ey36/station_code_table.h"

#include <cstdio>

namespace ey36 {
namespace {

struct StationCodeRow {
  int code;
  const char* name;
  int mfas;
};

// The name alone does not fix the MFA count: codes 22 and 23 are both EYL 106, with 128 and 256
// MFAs.
constexpr StationCodeRow kStationCodes[] = {
    {1, "EYE 201", 128},   {2, "EYE 202", 128},   {3, "EYR 203", 128},   {5, "EYE 205", 128},
    {6, "EYE 206", 128},   {7, "EYR 207", 128},   {16, "EYL 210", 128},  {20, "EYL 215", 256},
    {21, "EYL 215", 256},  {22, "EYL 106", 128},  {23, "EYL 106", 256},  {24, "EYL 106", 256},
    {32, "EYL 220", 128},  {33, "EYL 220", 256},  {34, "EYL 220", 256},  {37, "EYL 225", 128},
    {38, "EYL 225", 256},  {39, "EYL 225", 256},  {49, "EYL 230", 256},  {50, "EYL 230", 256},
    {51, "EYL 230", 256},  {100, "EYR 209", 256}, {136, "EYI 288", 256}, {137, "EYI 288", 256},
    {200, "EYE 200", 128},
};

}  // namespace

// An unknown code gives "Not Defined" and 0. The name buffer may be null when only the count is
// wanted, and a short one gets a cut but terminated name.
int LookupStationCode(int code, char* name, std::size_t nameSize) {
  const char* typeName = "Not Defined";
  int mfas = 0;
  for (const auto& row : kStationCodes) {
    if (row.code == code) {
      typeName = row.name;
      mfas = row.mfas;
      break;
    }
  }
  if (name && nameSize > 0) std::snprintf(name, nameSize, "%s", typeName);
  return mfas;
}

}  // namespace ey36
