// What the Routel link computes without touching the line: the length of a modem's echo and
// result, the Routel identification in page 1, and where reading starts after a call came up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ey36/link/telegram_format.h"
#include "ey36/response/page_answer.h"

namespace ey36 {

// Page 1 DWs that hold the Routel identification, four characters each, reversed.
inline constexpr std::array<uint8_t, 4> kRoutelIdDws = {56, 58, 59, 60};
inline constexpr std::size_t kRoutelIdLength = 16;

// Echo plus result: the command, a CR when it lacks one, then 11 after a dial ("CONNECT"),
// 13 after "+++", 6 ("OK") for anything else.
std::size_t ExpectedModemReplyLength(std::string_view command);

// The identification a page 1 answer holds (trailing NULs dropped).
std::string RoutelIdentificationOf(const PageAnswer& page1);
// The four DWs that write an identification of at most 16 characters, reversed, NUL-filled.
std::array<DataWord, 4> RoutelIdentificationWords(std::string_view identification);
bool SameIdentification(std::string_view a, std::string_view b);

// NextPagePtr once a Routel is initialised, from its pointer P2 (not 0) and the host reading
// counter H it keeps. A counter at the ring's last page goes on at the ring's start.
uint16_t RoutelNextPagePtr(uint16_t p2, uint16_t hostReadingCounter);

// 1 + ((Routel PC number - 0x7F00) mod 4).
int PcSlotOf(uint16_t routelPcNumber);

// Modem text as the trace writes it: carriage returns and line feeds as the letters CR and LF.
std::string ModemTextForTrace(std::string_view text);

}  // namespace ey36
