// The common frame of a command telegram: a write from DW0 into one command page with the fixed
// header words DW0-DW15, the payload from DW16 on, and the next command page after the content.
#pragma once

#include <cstdint>
#include <vector>

#include "ey36/link/telegram_format.h"

namespace ey36 {

inline constexpr uint8_t kRouteCode = 9;
inline constexpr uint8_t kRouteCodeSemaphore = 5;
inline constexpr uint8_t kHistoryExtension = 0xFF;

class CommandTelegram {
 public:
  CommandTelegram(uint16_t page, uint8_t lengthCode, uint8_t extension = 0,
                  uint8_t routeCode = kRouteCode);

  // Appends one payload data word behind the next delimiter.
  void Add(const DataWord& dw);
  void AddZeros(int count);

  // Closes the content and names the next command page.
  std::vector<uint8_t> Finish(uint16_t nextPage);

 private:
  std::vector<uint8_t> bytes_;
  uint8_t count_ = 0;
};

// Item address: DW number, MFA, AS lo, AS hi; writes set the top bit of AS.
DataWord ItemAddress(uint8_t dw, uint8_t mfa, uint16_t station, bool write);

// The first payload word, naming the PC the answer goes to.
DataWord PcNumberWord(uint16_t pcNumber);

}  // namespace ey36
