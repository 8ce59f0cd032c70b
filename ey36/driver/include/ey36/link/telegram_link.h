// Link operations with the router 291 or a Routel: one request telegram, one answer telegram.
// The callers hold the instance's ThreadsSwitch while they use these; the link keeps no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "ey36/link/command_page_ring.h"
#include "ey36/link/link_port.h"
#include "ey36/link/telegram_format.h"
#include "frame/reporter.h"

namespace ey36 {

// PC number written when the coupler reports an invalid group address.
inline constexpr uint16_t kFallbackPcNumber = 31744;

// Bounds of the status reactions that would otherwise repeat as long as the coupler insists.
inline constexpr int kMaxInvalidWriteCounterRetries = 16;

// What a link operation gives, with the numbers its callers pass on in their messages and
// results: the answer came and is sound; it came but is unusable (refused, not sound, too long);
// none or not all of it came.
enum LinkResult : int { kLinkOk = 0, kLinkBadAnswer = 1, kLinkNoAnswer = 2 };

// Link part of a driver instance.
struct TelegramLink {
  LinkPort* port = nullptr;
  frame::Reporter* reporter = nullptr;
  int driverNumber = 0;
  bool routelMode = false;
  // One trace line: direction "TX" or "RX" and the bytes, which the sink formats only when it
  // writes the line.
  std::function<void(const char* direction, std::span<const uint8_t> bytes)> trace;
  // Waits of the protocol; without one they run on the platform clock.
  std::function<void(int ms)> pause;
  // The line's character time in nanoseconds. With it an answer is read once it can be whole,
  // instead of piece by piece as it arrives; without it (or at 0) reading starts at once.
  std::function<int64_t()> characterNs;
  LinkState state;
  // Platform time by which the answer to the request sent last can have arrived whole; 0 when
  // no such time is known.
  int64_t answerDueNs = 0;
  // Length of the last page answer, which the next page read's answer most likely has too.
  std::size_t lastPageAnswerLength = 0;
  // Nesting of the PC number write that status 0x02 triggers.
  int groupAddressRecoveryDepth = 0;
  // The PC number the coupler acknowledged last, 31744 after an invalid group address; none
  // before the first write.
  std::optional<uint16_t> pcNumberWritten;

  LinkReporter Report() const { return LinkReporter(reporter, driverNumber); }
};

bool SendTelegram(TelegramLink& link, std::span<const uint8_t> bytes);
bool ReceiveBytes(TelegramLink& link, std::span<uint8_t> buffer);

// kLinkBadAnswer when too long, kLinkNoAnswer when a group did not arrive; length is set in
// every case.
LinkResult ReadResponseTelegram(TelegramLink& link, std::span<uint8_t> buffer, std::size_t& length);

// Reads the acknowledgement that follows every command; true when it came whole.
bool ReadAcknowledgement(TelegramLink& link);

// True when an answer with this status is usable.
bool CheckSystemStatusByte(TelegramLink& link, uint8_t status);

// kLinkBadAnswer when the answer is not sound, else the result of ReadResponseTelegram.
LinkResult GetPagePointers(TelegramLink& link, uint8_t& p1, uint16_t& nextPagePtr, uint8_t& status);
LinkResult ReadPage1DW57(TelegramLink& link, uint16_t& value, uint8_t& status);

bool WritePcNumberTo291(TelegramLink& link, uint16_t pcNumber);

// kLinkBadAnswer when the acknowledgement is not sound, kLinkNoAnswer without one.
LinkResult SetCommandPagePointer(TelegramLink& link, uint16_t page, uint8_t& status);

// kLinkBadAnswer when refused, else the result of ReadResponseTelegram; the whole answer goes to
// the caller's buffer (as much as fits).
LinkResult ReadPage0(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length,
                     uint8_t& status);
LinkResult ReadPage1(TelegramLink& link, std::span<uint8_t> answer, std::size_t& length,
                     uint8_t& status);

// As ReadPage0 for any page; length is set only on success.
LinkResult ReadPageByPageNumber(TelegramLink& link, uint16_t page, std::span<uint8_t> answer,
                                std::size_t& length, uint8_t& status, uint8_t& p1);

// kLinkBadAnswer when refused, kLinkNoAnswer without an answer.
LinkResult WriteDataToDWInPage(TelegramLink& link, uint16_t page, uint8_t dw, const DataWord& data);

inline bool CheckAckMessage(const TelegramLink& link, std::span<const uint8_t> request,
                            std::span<const uint8_t> answer, uint8_t& systemStatus, uint8_t& p1) {
  return CheckAckMessage(link.Report(), request, answer, systemStatus, p1);
}

inline bool TestResponseTelegramStructure(const TelegramLink& link,
                                          std::span<const uint8_t> answer) {
  return TestResponseTelegramStructure(link.Report(), answer);
}

inline bool GetCommandPagePointers(TelegramLink& link, uint16_t& page, uint16_t& nextPage) {
  return GetCommandPagePointers(link.state, page, nextPage);
}

}  // namespace ey36
