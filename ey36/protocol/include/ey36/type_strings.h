// Type strings of the station memory types, used to build gate names from a station data item.
#pragma once

namespace ey36 {

struct TypeStrings {
  const char* type;     // e.g. "AI:N"
  const char* partner;  // the other variant of the kind, e.g. "AI"
};

// False when the code has no type string; the outputs are then untouched.
bool GetTypeStrings(int code, TypeStrings* out);

}  // namespace ey36
