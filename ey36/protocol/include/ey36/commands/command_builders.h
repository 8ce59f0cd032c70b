// Every command telegram the driver writes into a command page, built as bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ey36/commands/command_telegram.h"
#include "ey36/commands/request_record.h"

namespace ey36 {

// The command page handed out by GetCommandPagePointers and its successor.
struct CommandPageSlot {
  uint16_t page = 0;
  uint16_t nextPage = 0;
};

// Data type of the string tags whose values come from the gates "!1", "!2", …
inline constexpr uint16_t kStringTagDataType = 0x95;
// Data type of the writes that withdraw spontaneous reports.
inline constexpr uint16_t kDisableSpontanDataType = 0x94;
inline constexpr int kWordsPerStringGate = 8;

// DW 6 of MFA 60 of station 32000: every station.
inline constexpr uint16_t kAllStations = 32000;

struct MfaTargetDw {
  uint8_t mfa = 0;
  DataWord target{};
};

std::vector<uint8_t> BuildReadRequest(CommandPageSlot slot, uint16_t pcNumber,
                                      const RequestRecord& record, uint8_t routeCode);

// addressDw is 8 for AO and DO, 5 for CFB.
std::vector<uint8_t> BuildWriteValueToHardware(CommandPageSlot slot, uint16_t pcNumber,
                                               uint8_t addressDw, uint8_t mfa, uint16_t station,
                                               const DataWord& value);

// The third write goes to DW 5 for a timer output, DW 10 for all others, with the station's zero.
std::vector<uint8_t> BuildTripleWrite(CommandPageSlot slot, uint16_t pcNumber, uint8_t mfa,
                                      uint16_t station, const DataWord& dw6Value,
                                      const DataWord& dw7Value, bool timerOutput);

std::vector<uint8_t> BuildWriteDW10(CommandPageSlot slot, uint16_t pcNumber,
                                    const RequestRecord& record);

// Empty when the telegram would not fit the transmit buffer.
std::vector<uint8_t> BuildWriteItems(CommandPageSlot slot, uint16_t pcNumber,
                                     const RequestRecord& record, std::span<const DataWord> values);

// start and end are packed station date-times.
std::vector<uint8_t> BuildReadHistoryRequest(CommandPageSlot slot, uint16_t pcNumber,
                                             const RequestRecord& record, uint32_t start,
                                             uint32_t end);

// Repeats the last item when the count is even and counts it in the record. Empty, with the
// record unchanged, when the record holds no item or more than its lists can take.
std::vector<uint8_t> BuildMultiRandomCollect(CommandPageSlot slot, uint16_t pcNumber,
                                             RequestRecord& record);

std::vector<uint8_t> BuildEnableUnsolResponseFromMfa(CommandPageSlot slot, uint16_t pcNumber,
                                                     bool routelMode, uint8_t mfa, uint16_t station,
                                                     const DataWord& target);

std::vector<uint8_t> BuildEnableUnsolResponsesFromMfas(CommandPageSlot slot, uint16_t pcNumber,
                                                       bool routelMode, uint16_t station,
                                                       std::span<const MfaTargetDw> entries);

// dateTime is the packed station date-time.
std::vector<uint8_t> BuildWritePcDateTime(CommandPageSlot slot, uint16_t pcNumber,
                                          uint32_t dateTime);

// The fixed 49-byte ask-all write of the alive check (router 291 only).
std::vector<uint8_t> BuildAskAllStationsResponse(uint16_t page, uint16_t pcNumber);

// The value DW of a digital output for a tag value 0-7; nullopt outside.
std::optional<DataWord> DigitalOutputCode(int value);

// Two points of the host's linear scale of a gate.
struct LinearScale {
  double x1 = 0.0, y1 = 0.0, x2 = 1.0, y2 = 1.0;
};

// The value DW of an analog output (cfb false) or a CFB (cfb true).
DataWord AnalogWriteValueDw(double value, const LinearScale& scale, bool cfb);

// Up to maxWords hexadecimal words of a string gate's text, each as the DW of its 32-bit value.
std::vector<DataWord> ParseStringGateWords(const std::string& text, int maxWords);

}  // namespace ey36
