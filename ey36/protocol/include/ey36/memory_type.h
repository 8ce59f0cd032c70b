// Memory-type codes of EY3600 gates: the value of the `memoryType` address word, of the MFA type
// slots and of the request records. A kind ending in N is the polled-only variant of the kind.
#pragma once

#include <cstdint>

namespace ey36 {

inline constexpr int kMemTimeSync = 101;        // "!TM"
inline constexpr int kMemHolidayTrigger = 102;  // "!HO_" and a station
inline constexpr int kMemHolidayYear = 103;
inline constexpr int kMemHolidayMonth = 104;
inline constexpr int kMemHolidayDay = 105;
inline constexpr int kMemHolidayValue = 106;
inline constexpr int kMemAiHistory = 107;
inline constexpr int kMemAoHistory = 108;
inline constexpr int kMemBiHistory = 109;
inline constexpr int kMemDoHistory = 110;
inline constexpr int kMemCiHistory = 111;
inline constexpr int kMemHrHistory = 112;
inline constexpr int kMemToHistory = 113;
inline constexpr int kMemAi = 115;
inline constexpr int kMemAiN = 116;
inline constexpr int kMemBi = 117;
inline constexpr int kMemBiN = 118;
inline constexpr int kMemBn = 119;
inline constexpr int kMemBnN = 120;
inline constexpr int kMemDo = 121;
inline constexpr int kMemDoN = 122;
inline constexpr int kMemCi = 123;
inline constexpr int kMemCiN = 124;
inline constexpr int kMemHr = 125;
inline constexpr int kMemHrN = 126;
inline constexpr int kMemTo = 127;
inline constexpr int kMemToN = 128;
inline constexpr int kMemAo = 131;
inline constexpr int kMemAoN = 132;
inline constexpr int kMemStationStatus = 133;  // "NNN:$ST" and a station
inline constexpr int kMemStartDate = 134;
inline constexpr int kMemStartTime = 135;
inline constexpr int kMemEndDate = 136;
inline constexpr int kMemEndTime = 137;
inline constexpr int kMemDataWord = 138;  // data word given by number
inline constexpr int kMemBnHistory = 139;
inline constexpr int kMemStationType = 140;    // the driver's own read of DW 6 of MFA 60
inline constexpr int kMemModemConnect = 141;   // "M_CONNECT"
inline constexpr int kMemEnableSpontan = 143;  // "!EN…"
inline constexpr int kMemNone = 144;
inline constexpr int kMemRoutelStatus = 145;    // "M_STATUS"
inline constexpr int kMemRoutelStatusId = 146;  // "M_STATUS_ID"
inline constexpr int kMemStringCommand = 149;   // "!0" … "!4", "!T", "!W"
inline constexpr int kMemNumCalls = 150;        // "NNN:NUMCALLS"
inline constexpr int kMemVarList = 151;         // "#" and a list number
inline constexpr int kMemNovanet = 152;         // "NNN:NOVANET"
inline constexpr int kMemCiv = 154;
inline constexpr int kMemCivN = 155;
inline constexpr int kMemCivHistory = 156;
inline constexpr int kMemDa = 157;
inline constexpr int kMemDaN = 158;
inline constexpr int kMemCfb = 159;
inline constexpr int kMemCfbN = 160;
inline constexpr int kMemNda = 161;
inline constexpr int kMemNdaN = 162;
inline constexpr int kMemAiHistoryN = 163;
inline constexpr int kMemAoHistoryN = 164;
inline constexpr int kMemCiHistoryN = 165;
inline constexpr int kMemHrHistoryN = 166;
inline constexpr int kMemToHistoryN = 167;
inline constexpr int kMemCivHistoryN = 168;
inline constexpr int kMemBiHistoryN = 169;
inline constexpr int kMemDoHistoryN = 170;
inline constexpr int kMemBnHistoryN = 171;

// Host gate type codes as the parsers check them.
inline constexpr uint32_t kGateUnsigned16 = 0;
inline constexpr uint32_t kGateSigned16 = 1;
inline constexpr uint32_t kGateFloat = 3;
inline constexpr uint32_t kGateSigned32 = 4;
inline constexpr uint32_t kGateUnsigned32 = 5;
inline constexpr uint32_t kGateDigital = 6;
inline constexpr uint32_t kGateString = 7;

// The polled-only kind of a plain kind and back; 0 when the code has no such partner.
int PolledOnlyKindOf(int plainKind);
int PlainKindOf(int polledOnlyKind);
inline bool IsPolledOnlyKind(int code) { return PlainKindOf(code) != 0; }

}  // namespace ey36
