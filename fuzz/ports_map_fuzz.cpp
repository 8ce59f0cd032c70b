// The port map: whatever the text, checking it ends with problems on lines of the file, and a name
// the check passes resolves to the target its line names.
//
// Input: the first line is the name to resolve, the rest the map.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/port_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view name = input.substr(0, nl);
  const std::string_view map = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
  const auto lines = static_cast<int>(std::count(map.begin(), map.end(), '\n')) + 1;
  const auto problems = platform::CheckPortMap(map);
  for (const auto& p : problems)
    if (p.line < 1 || p.line > lines || p.text.empty()) std::abort();
  const auto target = platform::ResolvePortNameInMap(name, map);
  if (target && target->kind == platform::PortTarget::Kind::kRfc2217 &&
      (target->host.empty() || target->tcpPort == 0))
    std::abort();
  if (target && target->kind == platform::PortTarget::Kind::kDevice && target->path.empty())
    std::abort();
  return 0;
}
