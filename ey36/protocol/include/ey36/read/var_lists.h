// The variable lists of an instance ("#N" gates): up to 32 gates of one station each, read from
// "vpis36%02d.dat", and the multi random collect request that reads one list.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ey36/commands/request_record.h"
#include "ey36/read/read_request.h"

namespace ey36 {

inline constexpr int kVarListSlots = 2000;
inline constexpr std::size_t kVarListGates = 32;
inline constexpr std::size_t kVarListLineLimit = 255;
inline constexpr int kVarListMaxLines = 100000;

struct VarList {
  std::array<uint32_t, kVarListGates> gateIds{};
  uint16_t count = 0;
  int station = -1;
};

struct VarLists {
  std::vector<VarList> lists = std::vector<VarList>(kVarListSlots);
};

// "vpis36%02d.dat" for the driver number.
std::string VarListFileName(int driverNumber);

// Gate id of an address of this driver number; nullopt when the host does not know it.
using GateLookup = std::function<std::optional<uint32_t>(const std::string& address)>;

// Fills the lists from the file's text, line by line as the file gives them.
void FillVarLists(const ReadEnv& env, std::string_view content, const GateLookup& lookup,
                  VarLists& lists);

// Address text of a gate id; nullopt when the host does not know the gate.
using GateAddressOf = std::function<std::optional<std::string>(uint32_t gateId)>;

bool PrepareMultiRandomCollect(const ReadEnv& env, const VarLists& lists, int list,
                               const GateAddressOf& addressOf, RequestRecord& out);

}  // namespace ey36
