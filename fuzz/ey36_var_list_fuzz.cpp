// The variable-list file of any content, then the multi random collect of every list it filled.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "ey36/message_catalogue_data.h"
#include "ey36/read/var_lists.h"
#include "frame/reporter.h"

namespace {

class NullReporter : public frame::Reporter {
 public:
  void VReport(int id, int, std::va_list) override {
    if (ey36::MessageText(id) == nullptr) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  NullReporter reporter;
  const ey36::ReadEnv env{reporter, 3};
  // The host knows every address of odd length; ids from 1 in the order asked.
  std::map<std::string, uint32_t> known;
  const ey36::GateLookup lookup = [&](const std::string& address) -> std::optional<uint32_t> {
    if (address.size() % 2 == 0) return std::nullopt;
    return known.emplace(address, uint32_t(known.size() + 1)).first->second;
  };
  auto lists = std::make_unique<ey36::VarLists>();
  ey36::FillVarLists(env, text, lookup, *lists);
  const ey36::GateAddressOf addressOf = [&](uint32_t id) -> std::optional<std::string> {
    for (const auto& [address, gate] : known)
      if (gate == id) return address;
    return std::nullopt;
  };
  for (int list = 0; list < ey36::kVarListSlots; ++list) {
    if (lists->lists[std::size_t(list)].count == 0) continue;
    ey36::RequestRecord record{};
    ey36::PrepareMultiRandomCollect(env, *lists, list, addressOf, record);
  }
  return 0;
}
