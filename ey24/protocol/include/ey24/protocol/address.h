// The gate address grammar of the EY2400 substations, the gate-type rules of both parsers and the
// reporting-point table that the station start-up programs from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "frame/reporter.h"

namespace ey24 {

// Host gate type codes that the checks use.
inline constexpr int kGateAnalog16 = 0;
inline constexpr int kGateSigned16 = 1;
inline constexpr int kGateAnalog16B = 2;
inline constexpr int kGateAnalog32 = 4;
inline constexpr int kGateUnsigned32 = 5;
inline constexpr int kGateDigital = 6;
inline constexpr int kGateString = 7;

inline constexpr int kStationCount = 1000;
inline constexpr int kBroadcastStation = 12345;
inline constexpr int kDriverStation = 1000;

// Special memory types.
inline constexpr int kMemCommandText = 1;  // "!T"
inline constexpr int kMemText1 = 2;        // "!1" .. "!4": 2 .. 5
inline constexpr int kMemText4 = 5;
inline constexpr int kMemCommandPrefix = 6;  // "!0"
inline constexpr int kMemHistoryString = 333;
inline constexpr int kMemHistoryValue = 555;
inline constexpr int kMemInit = 1001;         // "!I"
inline constexpr int kMemReportSetUp = 1002;  // "!A"
inline constexpr int kMemReset = 1003;        // "!R"
inline constexpr int kMemWrite = 1004;        // "!W"
inline constexpr int kMemStatus = 1005;       // "!S"
inline constexpr int kMemDataWord0 = 1100;    // "D00" .. "D31"
inline constexpr int kMemDataWord31 = 1131;

// Parse results.
inline constexpr int kParseOk = 0;
inline constexpr int kParseRefused = 1;
inline constexpr int kParseInternal = 2;

// The five driver address words, as the parser fills them.
struct AddressWords {
  int32_t station = 0;
  int32_t memoryType = 0;
  int32_t address = 0;
  int32_t bit = -1;
  int32_t blockLimit = 16;
};

bool IsSpecialMemoryType(int memoryType);

// The grammar: fills words, reports a refusal's message (class 32, driver number and text first).
int Parse(std::string_view text, int gateType, AddressWords& words, frame::Reporter& reporter,
          int driverNumber);

// The gate-type rule of the single parser over parsed words (messages 271 to 276).
int CheckSingleGateType(std::string_view text, int gateType, const AddressWords& words,
                        frame::Reporter& reporter, int driverNumber);

// The block rules over parsed words (messages 284 to 292).
int CheckBlock(std::string_view text, uint32_t blockLength, const AddressWords& words,
               frame::Reporter& reporter, int driverNumber);

// True when a single gate of these words marks its station as having gates.
bool MarksStation(const AddressWords& words);

struct ReportPoint {
  uint8_t configured = 0;
  uint32_t gateId = 0;
  uint16_t station = 0;
  uint8_t address = 0;
  int32_t memoryType = 0;
  uint8_t form = 0;
  int32_t eParam = 0;
  uint16_t vvvv = 0;
  uint16_t ffff = 0;
  uint16_t gg = 0;
  char bLetter = 0;
};

inline constexpr int kClassDigitalSignal = 0;
inline constexpr int kClassDigitalCommand = 1;
inline constexpr int kClassAnalog = 2;
inline constexpr int kClassCounter = 3;
inline constexpr int kReportClasses = 4;
inline constexpr int kReportAddresses = 56;

// 1000 station slots; a station's classes and a class's 56 entries come when first needed.
class ReportPointTable {
 public:
  using ClassPoints = std::array<ReportPoint, kReportAddresses>;

  bool HasStation(int station) const;
  // Null when the slot or class has not been created.
  const ReportPoint* Find(int station, int pointClass, int address) const;
  ReportPoint* FindMutable(int station, int pointClass, int address);
  ReportPoint& Entry(int station, int pointClass, int address);

 private:
  struct Station {
    std::array<std::unique_ptr<ClassPoints>, kReportClasses> classes;
  };
  std::array<std::unique_ptr<Station>, kStationCount> stations_;
};

// The class of a registrable letter ("A", "C", "D", "H", "Y"), -1 for others.
int ReportClassOf(int memoryType);

// Records the reporting parameters of an accepted single gate whose text is longer than 7
// characters; false when the words name nothing registrable.
bool RegisterPoint(ReportPointTable& table, std::string_view text, const AddressWords& words,
                   uint32_t gateId);

}  // namespace ey24
