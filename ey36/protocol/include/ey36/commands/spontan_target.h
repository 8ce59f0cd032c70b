// Which data an MFA shall report spontaneously and to which PC, and its data word.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ey36/link/telegram_format.h"

namespace ey36 {

enum class SpontanTarget { kNone, kT1, kT2, kT3, kT4, kT5, kT6 };

// Router 291: 0x00, first code, PC number lo, second code. Routel: the Routel code, 0x00,
// 3 + PcSlot, 0x00 with PcSlot = 1 + ((Routel PC number − 0x7F00) mod 4). kNone is all zero.
DataWord SpontanTargetDw(SpontanTarget target, bool routelMode, uint16_t pcNumber);

// Name of a gate whose existence steers the choice: "%03d:%d_%d_<suffix>".
std::string SpontanGateName(int island, int station, int mfa, const char* suffix);

// Choice for a single MFA; gateExists is asked only for the names the choice depends on.
SpontanTarget ChooseSpontanTargetForMfa(uint16_t dataTypeA, uint16_t dataTypeB, int island,
                                        int station, int mfa,
                                        const std::function<bool(const std::string&)>& gateExists);

// Choice for one MFA of a multiple enable; kNone when no data type can be enabled.
SpontanTarget ChooseSpontanTargetForMfas(uint16_t dataTypeA, uint16_t dataTypeB);

}  // namespace ey36
