#include "data_directory.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qibcore {

namespace {

std::string BaseDirectory() {
  if (const char* env = std::getenv("QIBCORE_DATA_DIR"); env != nullptr && *env != '\0')
    return std::string(env);
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
  return std::string(".");
}

}  // namespace

std::string DataDirectory() {
  // Built by construction, not by assigning over a literal: GCC 12 -O2 warns falsely there.
  std::string dir = BaseDirectory();
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace qibcore
