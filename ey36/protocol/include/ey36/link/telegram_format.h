// Request and answer telegrams of the router 291 / Routel page memory, as pure code over bytes.
//
// Request: 55 55 55 55, function, first DW, page lo, page hi, then delimiter-separated runs.
// Answer: starter 00, copy of request bytes 4-7, then groups of a delimiter and four data bytes;
// group k holds its data at offsets 5k+1..5k+4, group 1 is the status data word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ey36/link/link_reporter.h"

namespace ey36 {

inline constexpr uint8_t kPreambleByte = 0x55;
inline constexpr uint8_t kFnWriteDataWords = 0xF0;
inline constexpr uint8_t kFnReadDataWords = 0xF4;
inline constexpr uint8_t kFnReadPage = 0xF7;

inline constexpr uint8_t kDelimiterFlags = 0xC0;
inline constexpr uint8_t kLastDelimiter = 0xC0;
inline constexpr uint8_t kContentEndDelimiter = 0x80;

// Count of a whole system page in the read data words form.
inline constexpr uint8_t kWholeSystemPage = 0x7F;

inline constexpr std::size_t kAnswerHeaderLength = 6;
inline constexpr std::size_t kGroupLength = 5;
inline constexpr std::size_t kStatusOnlyAnswerLength = 11;
inline constexpr std::size_t kReceiveBufferSize = 6000;
inline constexpr std::size_t kTransmitBufferSize = 3000;

inline constexpr uint8_t kStatusPowerUp = 0x00;
inline constexpr uint8_t kStatusNovanetFail = 0x01;
inline constexpr uint8_t kStatusInvalidGroupAddress = 0x02;
inline constexpr uint8_t kStatusNormal = 0x10;
inline constexpr uint8_t kStatusInvalidWriteCounter = 0x13;

using DataWord = std::array<uint8_t, 4>;
using ReadDataWordsRequest = std::array<uint8_t, 11>;
using ReadPageRequest = std::array<uint8_t, 9>;
using WriteDataWordRequest = std::array<uint8_t, 14>;

ReadDataWordsRequest BuildReadDataWordsRequest(uint16_t page, uint8_t firstDw, uint8_t count);
ReadPageRequest BuildReadPageRequest(uint16_t page);
WriteDataWordRequest BuildWriteDataWordRequest(uint16_t page, uint8_t dw, const DataWord& data);

// Delimiter counts run 1, 2, … 63, 0, 1, …
inline uint8_t NextDelimiterCount(uint8_t count) { return uint8_t((count + 1) & 0x3F); }

struct StatusDataWord {
  uint16_t NextPagePtr = 0;
  uint8_t P1 = 0;
  uint8_t systemStatus = 0;
};

// Group 1 of an answer; bytes missing from a short answer read as 0.
StatusDataWord ReadStatusDataWord(std::span<const uint8_t> answer);

// How long the answer to a request will be: a write is acknowledged with the status alone, a read
// of data words brings the count asked for, and a page read as much as the page holds, for which
// the length of the last page answer stands. A whole system page, or a request of another form,
// counts as the status alone.
std::size_t ExpectedAnswerLength(std::span<const uint8_t> request,
                                 std::size_t lastPageAnswerLength);

// True when the acknowledgement part of the answer is sound; P1 is set once the header copy and
// the first delimiter are right, the status only when the whole check passes.
bool CheckAckMessage(const LinkReporter& report, std::span<const uint8_t> request,
                     std::span<const uint8_t> answer, uint8_t& systemStatus, uint8_t& p1);

// True when the starter and every delimiter, the final one included, are right.
bool TestResponseTelegramStructure(const LinkReporter& report, std::span<const uint8_t> answer);

// Copies the data bytes of groups first … end−1 into out, four bytes per group. fromOffset5 is the
// answer from its offset 5 on. Groups beyond the answer or beyond out are not copied; returns the
// count of bytes copied.
std::size_t ExtractDataWords(std::span<const uint8_t> fromOffset5, int first, int end,
                             std::span<uint8_t> out);

// The bytes as "%02X " items, the form of a trace line.
std::string FormatTraceBytes(std::span<const uint8_t> bytes);

}  // namespace ey36
