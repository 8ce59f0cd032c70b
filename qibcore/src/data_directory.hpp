// The host's data directory: QIBCORE_DATA_DIR when set, else the current
// directory; always ending with '/'.
#pragma once

#include <string>

namespace qibcore {

std::string DataDirectory();

}  // namespace qibcore
