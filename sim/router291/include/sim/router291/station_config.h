// The stations behind a simulated router 291, as a small text file describes them:
//
//   # comment
//   station 12                 starts a station: its number (AS)
//   code 32                    station code it reports about itself
//   eprom 0x11                 EPROM and index soft bytes
//   index_soft 0x9A
//   status 0x01                new status byte of its status word (MFA 60 DW 2)
//   target 0x7C01              target PC address of its spontaneous telegrams
//   failed                     it does not answer
//   mfa 10 AI 21.5 [spontaneous]      an MFA: kind AI AO CFB BI BN DO CI HR TO CIV, its value
//   mfa 11 AO 50 manual da     an analog output set by hand, with its DA flag
//   dw 10 7 0x12345678         a data word of an MFA as a 32-bit number
//   history 10 2026-03-05 09:07:00 20.5   a history entry of an MFA
//   schedule 10 0.5 1000       the value of MFA 10 rises by 0.5 every 1000 ms
//
// Numbers take C forms (decimal, 0x hexadecimal).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/router291/page_memory.h"

namespace sim::router291 {

enum class MfaKind { kAi, kAo, kCfb, kBi, kBn, kDo, kCi, kHr, kTo, kCiv };

std::optional<MfaKind> MfaKindOf(std::string_view text);
const char* MfaKindName(MfaKind kind);

struct HistoryEntry {
  uint32_t time = 0;  // packed station date-time
  double value = 0.0;
};

struct MfaConfig {
  uint8_t mfa = 0;
  MfaKind kind = MfaKind::kAi;
  double value = 0.0;
  bool manual = false;
  bool da = false;
  bool spontaneous = false;  // reports changes without being enabled first
  std::vector<HistoryEntry> history;
  std::vector<std::pair<uint8_t, uint32_t>> rawWords;  // DW number, value
  double step = 0.0;
  int64_t periodMs = 0;
};

struct StationConfig {
  uint16_t station = 0;
  uint8_t code = 0;
  uint8_t eprom = 0;
  uint8_t indexSoft = 0;
  uint8_t status = 0x01;
  std::optional<uint16_t> target;
  bool failed = false;
  std::vector<MfaConfig> mfas;
};

struct StationFile {
  std::vector<StationConfig> stations;
  std::vector<std::string> errors;  // "line N: why"
};

StationFile ParseStationText(std::string_view text);
// errors holds "cannot read PATH" when the file does not open.
StationFile LoadStationFile(const std::string& path);

}  // namespace sim::router291
