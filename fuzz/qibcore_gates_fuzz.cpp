// The host's gates file: whatever the text, parsing ends, every gate it keeps has a driver number,
// an address and a name that fit the runtime's records, and no address twice for one driver.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "host_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qibcore::ParseGates(text, qibcore::kGatesFileName);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  std::set<std::pair<uint32_t, std::string>> seen;
  for (const auto& g : parsed.gates) {
    if (g.driverNumber < 1 || g.driverNumber > qibcore::kSlotCount) std::abort();
    if (g.address.empty() || g.address.size() >= QIB_ADDRESS_SIZE) std::abort();
    if (g.name.empty() || g.name.size() >= QIB_NAME_SIZE) std::abort();
    if (g.gateType > 7 || g.blockLength < 1 || g.blockLength > 1024) std::abort();
    if (!seen.insert({g.driverNumber, g.address}).second) std::abort();
    if (g.line < 1 || g.line > lines) std::abort();
  }
  for (const auto& e : parsed.errors)
    if (e.line < 1 || e.line > lines || e.text.empty()) std::abort();
  return 0;
}
