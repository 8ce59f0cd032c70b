// The host's driver definitions file, as any editor may leave it: whatever the text, parsing ends,
// every slot it keeps is within its limits and every error names a line of the file.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "host_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = qibcore::ParseDefinitions(text, qibcore::kDefinitionsFileName);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const auto& slot : parsed.slots) {
    if (slot.slot < 1 || slot.slot > qibcore::kSlotCount) std::abort();
    if (slot.title.empty() || slot.title.size() > qibcore::kTitleMax) std::abort();
    if (slot.port.empty() || slot.port.size() > qibcore::kPortNameMax) std::abort();
    if (slot.byteSize < 5 || slot.byteSize > 8 || slot.stopBits > 2 || slot.parity > 4) std::abort();
    if (slot.line < 1 || slot.line > lines) std::abort();
  }
  for (const auto& e : parsed.errors)
    if (e.line < 1 || e.line > lines || e.text.empty()) std::abort();
  return 0;
}
