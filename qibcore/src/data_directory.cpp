#include "data_directory.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qibcore {

std::string DataDirectory() {
  std::string dir;
  if (const char* env = std::getenv("QIBCORE_DATA_DIR"); env != nullptr && *env != '\0') {
    dir = env;
  } else {
    std::vector<char> buffer(4096);
    if (::getcwd(buffer.data(), buffer.size()) != nullptr)
      dir = buffer.data();
    else
      dir = ".";
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace qibcore
