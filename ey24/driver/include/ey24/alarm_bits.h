// The bits of the ey24link alarm word: Numotel error codes and status
// characters, and the general failure of the local Numotel.
#pragma once

#include <cstdint>

namespace ey24 {

inline constexpr uint32_t kAlarmNoLinePower = 0x1;                       // E07
inline constexpr uint32_t kAlarmLowLineVoltage = 0x2;                    // E08
inline constexpr uint32_t kAlarmAllNumbersBlocked = 0x4;                 // E09
inline constexpr uint32_t kAlarmNoDialTone = 0x8;                        // E10
inline constexpr uint32_t kAlarmTargetNotNumotel = 0x10;                 // E11
inline constexpr uint32_t kAlarmChecksumError = 0x20;                    // E12
inline constexpr uint32_t kAlarmCallerBlocked = 0x40;                    // E13
inline constexpr uint32_t kAlarmCallerBlockedForNow = 0x80;              // E14
inline constexpr uint32_t kAlarmRemoteCallerBlocked = 0x100;             // E15
inline constexpr uint32_t kAlarmRemoteCallerBlockedForNow = 0x200;       // E16
inline constexpr uint32_t kAlarmLineUnusable = 0x400;                    // E19
inline constexpr uint32_t kAlarmNoToneAfterDialing = 0x800;              // E20
inline constexpr uint32_t kAlarmDirectTone = 0x1000;                     // E21
inline constexpr uint32_t kAlarmLineBusy = 0x2000;                       // E22
inline constexpr uint32_t kAlarmNoResponseAfterDialing = 0x4000;         // E23
inline constexpr uint32_t kAlarmCorruptResponse = 0x8000;                // E24
inline constexpr uint32_t kAlarmDisconnected = 0x10000;                  // E25
inline constexpr uint32_t kAlarmCharacterProblem = 0x20000;              // E26
inline constexpr uint32_t kAlarmNonAsciiCharacter = 0x40000;             // E27
inline constexpr uint32_t kAlarmFormatError = 0x80000;                   // E51
inline constexpr uint32_t kAlarmUninterpretableCall = 0x100000;          // E52
inline constexpr uint32_t kAlarmNoCharactersAfterCall = 0x200000;        // E53
inline constexpr uint32_t kAlarmStationPowerReturn = 0x400000;           // status "*"
inline constexpr uint32_t kAlarmStationNoResponse = 0x800000;            // status blank
inline constexpr uint32_t kAlarmStationNoResponseDetected = 0x1000000;   // status "-"
inline constexpr uint32_t kAlarmStationRespondingAgain = 0x2000000;      // status "+"
inline constexpr uint32_t kAlarmStationOnBattery = 0x4000000;            // status '"'
inline constexpr uint32_t kAlarmStationNoResponsePowerFail = 0x8000000;  // status "."
inline constexpr uint32_t kAlarmNumotelFailure = 0x10000000;

}  // namespace ey24
