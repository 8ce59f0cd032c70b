/*
 * Builds the telegrams sent to stations and encodes the values they carry. Most builders follow
 * one path: a CommandTelegram is opened with the page and a length code, then the PC number word,
 * a control word, item addresses and values are added in order, and Finish closes it with the next
 * page. The length code normally equals the number of words added, so both must change together.
 * Builders with a variable payload return an empty vector when it does not fit.
 */
#include "ey36/commands/command_builders.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ey36/station_float.h"

namespace ey36 {
namespace {

constexpr uint8_t kDwRoutedEnable = 0x23;
constexpr uint8_t kDwRoutelEnable = 0x22;
constexpr DataWord kStationZero = {0x00, 0x00, 0x00, 0x80};
constexpr uint8_t kTimeSyncMfa = 60;
constexpr uint8_t kTimeSyncDw = 6;
constexpr double kNoValueMark = -12345.0;

// Header, DW16-DW18 and the closing bytes of a telegram, to bound variable payloads.
constexpr std::size_t kFixedTelegramBytes = 8 + 16 * 5 + 3 * 5 + 3;

// Low byte first: 0x11223344 becomes 44 33 22 11.
DataWord WordOf(uint32_t w) {
  return {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

DataWord Dw17(uint8_t last, uint8_t countLo = 0) { return {0, 0, countLo, last}; }

uint8_t EnableDw(bool routelMode) { return routelMode ? kDwRoutelEnable : kDwRoutedEnable; }

}  // namespace

std::vector<uint8_t> BuildReadRequest(CommandPageSlot slot, uint16_t pcNumber,
                                      const RequestRecord& record, uint8_t routeCode) {
  CommandTelegram t(slot.page, 3, 0, routeCode);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(record.requestType, uint8_t(record.itemCount)));
  t.Add(ItemAddress(record.dw, record.mfa, record.station, false));
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildWriteValueToHardware(CommandPageSlot slot, uint16_t pcNumber,
                                               uint8_t addressDw, uint8_t mfa, uint16_t station,
                                               const DataWord& value) {
  CommandTelegram t(slot.page, 4);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(2));
  t.Add(ItemAddress(addressDw, mfa, station, true));
  t.Add(value);
  return t.Finish(slot.nextPage);
}

// Three address and value pairs travel in one telegram: DW6, DW7, then DW5 for a timer output or
// DW10 otherwise. With the two leading words that makes the length code 8.
std::vector<uint8_t> BuildTripleWrite(CommandPageSlot slot, uint16_t pcNumber, uint8_t mfa,
                                      uint16_t station, const DataWord& dw6Value,
                                      const DataWord& dw7Value, bool timerOutput) {
  CommandTelegram t(slot.page, 8);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(2));
  t.Add(ItemAddress(6, mfa, station, true));
  t.Add(dw6Value);
  t.Add(ItemAddress(7, mfa, station, true));
  t.Add(dw7Value);
  t.Add(ItemAddress(timerOutput ? 5 : 10, mfa, station, true));
  t.Add(kStationZero);
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildWriteDW10(CommandPageSlot slot, uint16_t pcNumber,
                                    const RequestRecord& record) {
  CommandTelegram t(slot.page, 4);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(0));
  t.Add(ItemAddress(10, record.mfa, record.station, true));
  t.Add(record.value);
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildWriteItems(CommandPageSlot slot, uint16_t pcNumber,
                                     const RequestRecord& record,
                                     std::span<const DataWord> values) {
  // The fixed part is 8 + 80 + 15 + 3 = 106 bytes and each value adds one group. Testing first
  // also keeps an oversized count from reaching the cast of the length code.
  if (kFixedTelegramBytes + values.size() * kGroupLength > kTransmitBufferSize) return {};
  CommandTelegram t(slot.page, uint8_t(values.size() + 3));
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(0));
  t.Add(ItemAddress(record.dw, record.mfa, record.station, true));
  for (const DataWord& value : values) t.Add(value);
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildReadHistoryRequest(CommandPageSlot slot, uint16_t pcNumber,
                                             const RequestRecord& record, uint32_t start,
                                             uint32_t end) {
  // The length code stays 4 although 35 words follow, up to DW50; the extension argument sets this
  // form apart from the others.
  CommandTelegram t(slot.page, 4, kHistoryExtension);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(record.requestType));
  t.Add(ItemAddress(record.dw, record.mfa, record.station, true));
  t.Add(WordOf(start));
  t.AddZeros(15);  // DW20-DW34
  t.Add(WordOf(end));
  t.AddZeros(15);  // DW36-DW50
  return t.Finish(slot.nextPage);
}

// May pad the record itself, so the caller sees the larger itemCount afterwards.
std::vector<uint8_t> BuildMultiRandomCollect(CommandPageSlot slot, uint16_t pcNumber,
                                             RequestRecord& record) {
  const std::size_t count = record.itemCount;
  // The first entry shares its word with the station and the rest go two to a word, so the total
  // must be odd. Four entries become five by repeating the last one.
  const std::size_t entries = count % 2 == 0 ? count + 1 : count;
  // The padded total is tested, so the extra entry written below still has room in the arrays.
  if (count == 0 || entries > kMaxCollectEntries) return {};
  if (entries != count) {
    record.itemDws[count] = record.itemDws[count - 1];
    record.itemMfas[count] = record.itemMfas[count - 1];
    record.itemDataTypes[count] = record.itemDataTypes[count - 1];
    record.itemCount = uint16_t(entries);
  }
  // Integer division gives the same result with or without padding: 4 / 2 + 3 and 5 / 2 + 3 are
  // both 5, matching two leading words, the first entry and two pairs.
  CommandTelegram t(slot.page, uint8_t(count / 2 + 3));
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(kRequestMultiRandomCollect));
  t.Add({uint8_t(record.itemDws[0] | 0x80), record.itemMfas[0], uint8_t(record.station),
         uint8_t((record.station >> 8) | 0x80)});
  // The total is odd here, so i + 1 always stays below it.
  for (std::size_t i = 1; i < entries; i += 2) {
    t.Add({uint8_t(record.itemDws[i] | 0x80), record.itemMfas[i],
           uint8_t(record.itemDws[i + 1] | 0x80), record.itemMfas[i + 1]});
  }
  return t.Finish(slot.nextPage);
}

// The address goes out with the station's top bit clear, whereas the list form below sets it and
// uses control code 2 instead of 1.
std::vector<uint8_t> BuildEnableUnsolResponseFromMfa(CommandPageSlot slot, uint16_t pcNumber,
                                                     bool routelMode, uint8_t mfa, uint16_t station,
                                                     const DataWord& target) {
  CommandTelegram t(slot.page, 4);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(1));
  t.Add(ItemAddress(EnableDw(routelMode), mfa, station, false));
  t.Add(target);
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildEnableUnsolResponsesFromMfas(CommandPageSlot slot, uint16_t pcNumber,
                                                       bool routelMode, uint16_t station,
                                                       std::span<const MfaTargetDw> entries) {
  // An entry takes two groups, address and target, hence the factor 2 here and in the length code:
  // three entries give 8.
  if (kFixedTelegramBytes + entries.size() * 2 * kGroupLength > kTransmitBufferSize) return {};
  CommandTelegram t(slot.page, uint8_t(2 * entries.size() + 2));
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(2));
  for (const MfaTargetDw& entry : entries) {
    t.Add(ItemAddress(EnableDw(routelMode), entry.mfa, station, true));
    t.Add(entry.target);
  }
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildWritePcDateTime(CommandPageSlot slot, uint16_t pcNumber,
                                          uint32_t dateTime) {
  CommandTelegram t(slot.page, 4);
  t.Add(PcNumberWord(pcNumber));
  t.Add(Dw17(0));
  t.Add(ItemAddress(kTimeSyncDw, kTimeSyncMfa, kAllStations, false));
  t.Add(WordOf(dateTime));
  return t.Finish(slot.nextPage);
}

std::vector<uint8_t> BuildAskAllStationsResponse(uint16_t page, uint16_t pcNumber) {
  // Written out byte by byte, delimiters included, so changes to CommandTelegram do not reach it.
  // Only the page and the PC number vary; 31744 is 0x7C00, so the subtraction leaves the low byte
  // as it is and 31745 gives 1.
  return {0x55,
          0x55,
          0x55,
          0x55,
          0xF0,
          0x00,
          uint8_t(page),
          uint8_t(page >> 8),
          0x01,
          0xFF,
          0x00,
          0x00,
          0x00,
          0x42,
          0x02,
          0x04,
          0x00,
          0x00,
          0x00,
          0x43,
          0x06,
          0x00,
          0x00,
          0x09,
          0x00,
          0x44,
          0x10,
          0x00,
          0x00,
          0x00,
          0x7C,
          0x05,
          0x00,
          0x00,
          0x00,
          0x02,
          0x06,
          0x23,
          0x3D,
          0x00,
          0xFD,
          0x07,
          0x00,
          0x80,
          uint8_t(pcNumber - 31744),
          0x50,
          0x88,
          uint8_t(page + 1),
          0xC9};
}

// Values 0 to 7 pick a row. The last row is a valid all-zero word, so callers must test the
// optional and not the word.
std::optional<DataWord> DigitalOutputCode(int value) {
  static constexpr DataWord kCodes[8] = {
      {0x02, 0x00, 0x00, 0x10}, {0x02, 0x00, 0x00, 0x90}, {0x02, 0x00, 0x00, 0x30},
      {0x02, 0x00, 0x00, 0x11}, {0x02, 0x00, 0x00, 0x12}, {0x02, 0x00, 0x00, 0x18},
      {0x02, 0x00, 0x00, 0x14}, {0x00, 0x00, 0x00, 0x00},
  };
  if (value < 0 || value > 7) return std::nullopt;
  return kCodes[value];
}

DataWord AnalogWriteValueDw(double value, const LinearScale& scale, bool cfb) {
  double factor = 1.0;
  double offset = 0.0;
  // A scale whose two points share x has no line through them; the value goes unscaled.
  if (scale.x2 != scale.x1) {
    // The line through both points: x from 0 to 100 and y from 0 to 10 give factor 0.1 and offset
    // 0, so 50 is sent as 5.
    factor = (scale.y2 - scale.y1) / (scale.x2 - scale.x1);
    offset = scale.y1 - scale.x1 * factor;
  }
  const double scaled = value * factor + offset;
  // Anything that rounds to the mark, from -12345.5 up to but not including -12344.5, becomes an
  // all-zero word. The test uses the scaled value, not the input.
  if (std::floor(scaled + 0.5) == kNoValueMark) return {0, 0, 0, 0};
  DataWord dw = EncodeStationFloat(ApplyWriteDeadBand(scaled, kValueWriteDeadBand));
  // These bytes replace part of the encoded number, so they must be set after EncodeStationFloat.
  dw[0] = 2;
  if (cfb) dw[1] = 0;
  return dw;
}

// Reads hexadecimal words parted by white space and stops at maxWords or at the first text that is
// not hexadecimal: "1F 2 zz 3" gives two words, 1F and 2.
std::vector<DataWord> ParseStringGateWords(const std::string& text, int maxWords) {
  std::vector<DataWord> words;
  const char* p = text.c_str();
  while (int(words.size()) < maxWords) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') break;
    char* end = nullptr;
    const unsigned long w = std::strtoul(p, &end, 16);
    // No digit was consumed, so p would not advance and zero words would fill the list up to
    // maxWords.
    if (end == p) break;
    words.push_back(WordOf(uint32_t(w)));
    p = end;
  }
  return words;
}

}  // namespace ey36
