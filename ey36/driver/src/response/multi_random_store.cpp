/*
 * Stores the answer to a request that asked for a list of unrelated items. The request of the
 * answered command page supplies the data type and MFA of each position, while the answer supplies
 * only the values, so these must be put back into request order before the two are matched. Every
 * item goes to the station in env.state.current, either as a number or as a binary item.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "ey36/memory_type.h"
#include "ey36/response/page_answer.h"
#include "ey36/response/station_data_store.h"
#include "ey36/station_tag_store.h"

namespace ey36 {
namespace {

constexpr int kFirstItemGroup = 9;

bool IsFloatItem(int type) {
  switch (type) {
    case kMemAi:
    case kMemAiN:
    case kMemCi:
    case kMemCiN:
    case kMemHr:
    case kMemHrN:
    case kMemTo:
    case kMemToN:
    case kMemAo:
    case kMemAoN:
      return true;
    default:
      return false;
  }
}

// Types in neither list, such as kMemCfb and kMemCiv, are passed over without a message.
bool IsBinaryItem(int type) {
  switch (type) {
    case kMemBi:
    case kMemBiN:
    case kMemBn:
    case kMemBnN:
    case kMemDo:
    case kMemDoN:
    case kMemDa:
    case kMemDaN:
    case kMemNda:
    case kMemNdaN:
      return true;
    default:
      return false;
  }
}

}  // namespace

int StoreMultiRandomData(ResponseEnv& env, std::span<const uint8_t> answer) {
  const uint16_t commandPage = env.state.current.commandPage;
  // A page number beyond the request table has no item lists to match, so the answer is dropped.
  if (commandPage >= env.Requests().size()) return 1;
  const RequestRecord& request = env.Requests()[commandPage];
  const PageAnswer page(answer);
  // The item lists hold at most kMaxCollectEntries; only the groups the answer holds count.
  int n = std::min<int>(request.itemCount, int(kMaxCollectEntries));
  while (n > 0 && !page.HasGroup(kFirstItemGroup + n - 1)) --n;

  // Five items fill the entries from groups 9, 10, 11, 12, 13, and after the swaps the order is 9,
  // 11, 10, 13, 12. With four items the last has no partner and keeps its place.
  std::array<DataWordBytes, kMaxCollectEntries> entries{};
  for (int i = 0; i < n; ++i) entries[i] = page.Group(kFirstItemGroup + i);
  // The first item stands alone; each following pair arrives in reverse order.
  for (int i = 1; i + 1 < n; i += 2) std::swap(entries[i], entries[i + 1]);

  for (int i = 0; i < n; ++i) {
    const int type = request.itemDataTypes[i];
    const uint16_t mfa = request.itemMfas[i];
    if (IsFloatItem(type)) {
      StationTagKey key;
      key.island = uint16_t(env.Island());
      key.typeCode = uint16_t(type);
      key.mfa = mfa;
      key.station = env.state.current.station;
      StoreTagValue(env.Model(), env.Host(), key, StationFloatRaw(entries[i]), 0);
    } else if (IsBinaryItem(type)) {
      StoreBinaryItem(env, env.state.current.station, mfa, entries[i], type, 0);
    }
  }
  return 1;
}

}  // namespace ey36
