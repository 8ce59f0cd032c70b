/*
 * Asks the host for its data directory; a failed call gives an empty string.
 */
#include <array>

#include "frame/trace_log.h"
#include "qibcore.h"

namespace frame {

std::string HostDataDirectory() {
  constexpr std::int32_t kDataDirectory = 4;
  std::array<char, 512> path{};
  if (QibGetFilePathSufix(kDataDirectory, path.data(), path.size()) != 0) return {};
  path.back() = '\0';
  return path.data();
}

}  // namespace frame
