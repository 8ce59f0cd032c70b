/*
 * Builds the request telegrams for the coupler and checks and unpacks its answers. A request
 * starts with four preamble bytes, followed by function code, data word number and page, low byte
 * first. An answer starts with one zero byte, followed by groups of four bytes that each end in a
 * counting delimiter, the last one carrying the end mark. CheckAckMessage compares an answer with
 * its request, TestResponseTelegramStructure checks the delimiters over the full length, and
 * ExtractDataWords copies the data without them.
 */
#include "ey36/link/telegram_format.h"

#include <algorithm>
#include <cstdio>

#include "ey36/message_ids.h"

namespace ey36 {
namespace {

// Bytes beyond the end read as 0, so the checks below can look at short telegrams without testing
// the length each time.
uint8_t ByteAt(std::span<const uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

}  // namespace

// The offsets must match the layout made by the Build functions. Requests that are too short or
// have another function code are taken to get the status only.
std::size_t ExpectedAnswerLength(std::span<const uint8_t> request,
                                 std::size_t lastPageAnswerLength) {
  constexpr std::size_t kFunctionOffset = 4;
  constexpr std::size_t kCountOffset = 9;
  constexpr std::size_t kMaxDataWords = 64;
  if (request.size() <= kFunctionOffset) return kStatusOnlyAnswerLength;
  switch (request[kFunctionOffset]) {
    case kFnReadDataWords:
      // Each data word adds one group of four bytes and a delimiter, so a count of 3 adds 15
      // bytes. A count above 64 is not believed.
      if (request.size() > kCountOffset && request[kCountOffset] <= kMaxDataWords)
        return kStatusOnlyAnswerLength + kGroupLength * request[kCountOffset];
      return kStatusOnlyAnswerLength;
    case kFnReadPage:
      // The request does not tell how long a page is, so the length of the last page answer serves
      // as the estimate, but never less than a status.
      return std::max(lastPageAnswerLength, kStatusOnlyAnswerLength);
    default:
      return kStatusOnlyAnswerLength;
  }
}

// Page 300 is 0x012C and goes out as 2C 01. The second group holds just the count, so its
// delimiter follows directly with the end mark.
ReadDataWordsRequest BuildReadDataWordsRequest(uint16_t page, uint8_t firstDw, uint8_t count) {
  return {kPreambleByte,
          kPreambleByte,
          kPreambleByte,
          kPreambleByte,
          kFnReadDataWords,
          firstDw,
          uint8_t(page),
          uint8_t(page >> 8),
          0x01,
          count,
          uint8_t(kLastDelimiter | 0x02)};
}

ReadPageRequest BuildReadPageRequest(uint16_t page) {
  return {kPreambleByte, kPreambleByte,      kPreambleByte,
          kPreambleByte, kFnReadPage,        0x00,
          uint8_t(page), uint8_t(page >> 8), uint8_t(kLastDelimiter | 0x01)};
}

WriteDataWordRequest BuildWriteDataWordRequest(uint16_t page, uint8_t dw, const DataWord& data) {
  return {kPreambleByte,
          kPreambleByte,
          kPreambleByte,
          kPreambleByte,
          kFnWriteDataWords,
          dw,
          uint8_t(page),
          uint8_t(page >> 8),
          0x01,
          data[0],
          data[1],
          data[2],
          data[3],
          uint8_t(kLastDelimiter | 0x02)};
}

// A short answer gives zeros for the missing fields instead of failing, so check the telegram
// before relying on them.
StatusDataWord ReadStatusDataWord(std::span<const uint8_t> answer) {
  StatusDataWord word;
  word.NextPagePtr = uint16_t(ByteAt(answer, 6) | ByteAt(answer, 7) << 8);
  word.P1 = ByteAt(answer, 8);
  word.systemStatus = ByteAt(answer, 9);
  return word;
}

// p1 is written once the header and first delimiter are right, even if the second delimiter then
// fails; systemStatus is written only on success. An abnormal status is reported but still returns
// true, so the caller has to look at it.
bool CheckAckMessage(const LinkReporter& report, std::span<const uint8_t> request,
                     std::span<const uint8_t> answer, uint8_t& systemStatus, uint8_t& p1) {
  for (std::size_t i = 0; i < 4; ++i) {
    // The answer repeats request bytes 4 to 7, function code to page high byte, right after its
    // starter byte.
    if (ByteAt(answer, 1 + i) != ByteAt(request, 4 + i)) {
      report(msg::kCheckAckMessageInvalidHeaderCopy, unsigned(ByteAt(answer, 1)),
             unsigned(ByteAt(answer, 2)), unsigned(ByteAt(answer, 3)), unsigned(ByteAt(answer, 4)));
      return false;
    }
  }
  if (ByteAt(answer, 5) != 0x01) {
    report(msg::kCheckAckMessageBad1stDelimiter, unsigned(ByteAt(answer, 5)));
    return false;
  }
  p1 = ByteAt(answer, 8);
  const uint8_t status = ByteAt(answer, 9);
  if (status != kStatusNormal) report(msg::kCheckAckMessageBadSystemStatusByte, unsigned(status));
  const uint8_t second = ByteAt(answer, 10);
  // The end mark is present when the answer stops after the status and absent when more groups
  // follow.
  if (second != 0x02 && second != (kLastDelimiter | 0x02)) {
    report(msg::kCheckAckMessageBad2ndDelimiter, unsigned(second));
    return false;
  }
  systemStatus = status;
  return true;
}

bool TestResponseTelegramStructure(const LinkReporter& report, std::span<const uint8_t> answer) {
  const std::size_t length = answer.size();
  if (length == 0 || answer[0] != 0x00) {
    report(msg::kTestResponseTelegramStructureInvalidResponseStarterCharacter,
           unsigned(ByteAt(answer, 0)));
    return false;
  }
  // A remainder of 0 means the last group is full. With 11 bytes the delimiters are at 5 and 10;
  // with 13 bytes the remainder is 2 and a shorter group ends at 12.
  const std::size_t r = (length - 1) % kGroupLength;
  uint8_t expected = 1;
  for (std::size_t offset = 5; offset < length; offset += kGroupLength) {
    const uint8_t byte = answer[offset];
    const bool atEnd = r == 0 && offset == length - 1;
    // The final delimiter must carry the end mark, even when its count alone is right.
    if (!atEnd && byte == expected) {
      expected = NextDelimiterCount(expected);
      continue;
    }
    if (atEnd && byte == (kLastDelimiter | expected)) continue;
    report(msg::kTestResponseTelegramStructureByteNoInvalidDelimiterCharacter, int(offset),
           unsigned(byte));
    return false;
  }
  // The loop steps in whole groups and does not reach the end of a short last group, so its
  // delimiter is checked here against the next count.
  if (r != 0 && answer[length - 1] != (kLastDelimiter | expected)) {
    report(msg::kTestResponseTelegramStructureByteNoInvalidDelimiterCharacter2, int(length - 1),
           unsigned(answer[length - 1]));
    return false;
  }
  return true;
}

// Copies groups first up to but not including end and returns the number of bytes. The span starts
// at the delimiter before group 1, hence the lower limit of 1. Groups 1 and 2 are taken from
// offsets 1 and 6.
std::size_t ExtractDataWords(std::span<const uint8_t> fromOffset5, int first, int end,
                             std::span<uint8_t> out) {
  std::size_t copied = 0;
  for (int k = std::max(first, 1); k < end; ++k) {
    // Group k starts at answer offset 5k+1, which is 5(k−1)+1 from offset 5.
    const std::size_t from = std::size_t(k - 1) * kGroupLength + 1;
    // Stops at the first group that does not fit completely, so the result is a multiple of 4.
    if (from + 4 > fromOffset5.size() || copied + 4 > out.size()) break;
    std::copy_n(fromOffset5.begin() + from, 4, out.begin() + copied);
    copied += 4;
  }
  return copied;
}

std::string FormatTraceBytes(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  // Two hex digits, a space and the terminating zero.
  char item[4];
  for (uint8_t b : bytes) {
    std::snprintf(item, sizeof item, "%02X ", unsigned(b));
    text += item;
  }
  return text;
}

}  // namespace ey36
