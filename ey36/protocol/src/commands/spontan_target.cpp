/*
 * Chooses a spontan target from two data types and encodes a target together with the PC number as
 * a data word. Type A is looked at first. The choice for a single MFA also asks whether a gate of
 * a certain name exists, while the choice for several MFAs goes by the types alone.
 */
#include "ey36/commands/spontan_target.h"

#include <cstdio>

#include "ey36/memory_type.h"

namespace ey36 {
namespace {

struct TargetCodes {
  uint8_t first, second, routel;
};

// Indexed by the distance from kT1, so the rows must stay in the order of the enumerators.
constexpr TargetCodes kCodes[] = {
    {0x04, 0x41, 0x23}, {0x24, 0x45, 0x6F}, {0x20, 0x44, 0x4C},
    {0x80, 0x50, 0x90}, {0xA0, 0x54, 0xDC}, {0x84, 0x51, 0xB0},
};

bool IsBinaryKind(uint16_t type) { return type == kMemBi || type == kMemDo || type == kMemBn; }

}  // namespace

DataWord SpontanTargetDw(SpontanTarget target, bool routelMode, uint16_t pcNumber) {
  // kNone has no row in kCodes and must leave before the lookup.
  if (target == SpontanTarget::kNone) return {0, 0, 0, 0};
  const TargetCodes& codes = kCodes[int(target) - int(SpontanTarget::kT1)];
  // Only the low byte of the PC number goes out: 0x7C05 gives 0x05.
  if (!routelMode) return {0x00, codes.first, uint8_t(pcNumber), codes.second};
  // Unsigned wrap keeps the residue right for numbers below 0x7F00 too.
  const int pcSlot = 1 + int(uint16_t(pcNumber - 0x7F00) % 4);
  // PC number 0x7F06 has slot 3 and gives 6 in the third byte.
  return {codes.routel, 0x00, uint8_t(3 + pcSlot), 0x00};
}

std::string SpontanGateName(int island, int station, int mfa, const char* suffix) {
  char name[64];
  // Island 7, station 2, MFA 15 and suffix TO give 007:2_15_TO.
  std::snprintf(name, sizeof name, "%03d:%d_%d_%s", island, station, mfa, suffix);
  return name;
}

SpontanTarget ChooseSpontanTargetForMfa(uint16_t dataTypeA, uint16_t dataTypeB, int island,
                                        int station, int mfa,
                                        const std::function<bool(const std::string&)>& gateExists) {
  const auto exists = [&](const char* suffix) {
    // Without a callback no gate counts as existing, so the choice falls to the target for a
    // missing gate.
    return gateExists && gateExists(SpontanGateName(island, station, mfa, suffix));
  };
  if (dataTypeA == kMemAi) return exists("TO") ? SpontanTarget::kT2 : SpontanTarget::kT1;
  if (dataTypeA == kMemAo) return SpontanTarget::kT1;
  if (dataTypeA == kMemCi || dataTypeA == kMemCiv) return SpontanTarget::kT3;
  if (IsBinaryKind(dataTypeA)) return exists("HR") ? SpontanTarget::kT5 : SpontanTarget::kT4;
  if (dataTypeB == kMemTo) return exists("AI") ? SpontanTarget::kT2 : SpontanTarget::kT3;
  if (dataTypeB == kMemHr) return SpontanTarget::kT3;
  return SpontanTarget::kNone;
}

SpontanTarget ChooseSpontanTargetForMfas(uint16_t dataTypeA, uint16_t dataTypeB) {
  if (dataTypeA == kMemAi || dataTypeA == kMemAo || dataTypeA == kMemCfb) {
    SpontanTarget target = SpontanTarget::kT1;
    if (dataTypeA == kMemAi && dataTypeB == kMemTo) target = SpontanTarget::kT2;
    if (dataTypeA == kMemAo && dataTypeB == kMemNda) target = SpontanTarget::kT6;
    return target;
  }
  if (IsBinaryKind(dataTypeA)) {
    return dataTypeB == kMemHr ? SpontanTarget::kT5 : SpontanTarget::kT4;
  }
  if (dataTypeA == kMemCi || dataTypeA == kMemCiv || dataTypeB == kMemTo || dataTypeB == kMemHr) {
    return SpontanTarget::kT3;
  }
  return SpontanTarget::kNone;
}

}  // namespace ey36
