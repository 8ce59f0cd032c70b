/*
 * Collects a telegram's bytes: the constructor writes the header and the first 16 data words, Add
 * appends further words behind a running delimiter, and Finish closes the telegram. Finish moves
 * the buffer out, so it is the last call on an object.
 */
#include "ey36/commands/command_telegram.h"

namespace ey36 {

CommandTelegram::CommandTelegram(uint16_t page, uint8_t lengthCode, uint8_t extension,
                                 uint8_t routeCode) {
  bytes_.reserve(kTransmitBufferSize);
  bytes_ = {kPreambleByte,     kPreambleByte, kPreambleByte, kPreambleByte,
            kFnWriteDataWords, 0x00,          uint8_t(page), uint8_t(page >> 8)};
  Add({0xFF, 0, 0, 0});
  Add({0, 0, 0, 0});
  Add({lengthCode, 0, extension, 0});
  AddZeros(3);
  Add({0, 0, routeCode, 0});
  AddZeros(9);
}

void CommandTelegram::Add(const DataWord& dw) {
  // The counter runs on through the constructor's words into Finish, so leaving out or reordering
  // a word shifts every later delimiter.
  count_ = NextDelimiterCount(count_);
  bytes_.push_back(count_);
  bytes_.insert(bytes_.end(), dw.begin(), dw.end());
}

void CommandTelegram::AddZeros(int count) {
  for (int i = 0; i < count; ++i) Add({0, 0, 0, 0});
}

std::vector<uint8_t> CommandTelegram::Finish(uint16_t nextPage) {
  count_ = NextDelimiterCount(count_);
  bytes_.push_back(uint8_t(kContentEndDelimiter | count_));
  // Only the low byte of the next page is sent, unlike the two bytes of the page in the header.
  bytes_.push_back(uint8_t(nextPage));
  count_ = NextDelimiterCount(count_);
  bytes_.push_back(uint8_t(kLastDelimiter | count_));
  return std::move(bytes_);
}

// A write sets bit 15 of the station, sent low byte first: station 5 becomes 05 80 for a write and
// 05 00 otherwise.
DataWord ItemAddress(uint8_t dw, uint8_t mfa, uint16_t station, bool write) {
  const uint16_t as = write ? uint16_t(station | 0x8000) : station;
  return {dw, mfa, uint8_t(as), uint8_t(as >> 8)};
}

DataWord PcNumberWord(uint16_t pcNumber) {
  return {0, 0, uint8_t(pcNumber), uint8_t(pcNumber >> 8)};
}

}  // namespace ey36
