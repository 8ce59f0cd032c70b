// Station codes, as stations report them about themselves: type name and number of MFAs.
#pragma once

#include <cstddef>

namespace ey36 {

inline constexpr std::size_t kStationTypeNameSize = 12;  // "Not Defined" and its terminator

// The number of MFAs of the code, 0 for a code outside the table. When name is given, the type
// name ("Not Defined" for an unknown code) is copied into it, cut to nameSize - 1 characters.
int LookupStationCode(int code, char* name = nullptr, std::size_t nameSize = kStationTypeNameSize);

}  // namespace ey36
