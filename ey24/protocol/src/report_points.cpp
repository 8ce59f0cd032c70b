/*
 * Turns the address text of a gate into a report point and keeps it in a table by station, point
 * class and address. RegisterPoint checks the address words, reads the E digit, the numbers and
 * the letter from fixed places in the text, stores the point through Entry and, for addresses 40
 * to 55, settles the overlap between analog and digital points. Station and class blocks are
 * allocated at their first registration, so Find gives null where no block exists yet.
 */
#include "ey24/protocol/address.h"

namespace ey24 {

namespace {

bool ValidSlot(int station, int pointClass, int address) {
  return station >= 0 && station < kStationCount && pointClass >= 0 &&
         pointClass < kReportClasses && address >= 0 && address < kReportAddresses;
}

int DigitAt(std::string_view text, std::size_t pos) {
  return pos < text.size() && text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : 0;
}

// A place without a digit counts as 0 but keeps its position: width 4 over a text that ends after
// "12" gives 1200, not 12.
unsigned NumberAt(std::string_view text, std::size_t pos, std::size_t width) {
  unsigned value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = value * 10 + static_cast<unsigned>(DigitAt(text, pos + i));
  return value;
}

char CharAt(std::string_view text, std::size_t pos) { return pos < text.size() ? text[pos] : 0; }

// Addresses 40 to 55 may be named by an analog and by a digital point: the analog entry carries
// the smaller E and the suffix letter of both, and only one of them stays configured.
void MergeIntoAnalog(ReportPointTable& table, ReportPoint& entry, int station, int address) {
  ReportPoint* analog = table.FindMutable(station, kClassAnalog, address);
  if (analog == nullptr || !analog->configured) return;
  entry.configured = 0;
  if (entry.eParam < analog->eParam) analog->eParam = entry.eParam;
  analog->bLetter = entry.bLetter;
  // True only when the analog E was the smaller one from the start, as the step above has levelled
  // the opposite case. With analog 2 and entry 5 both end at 2; with analog 5 and entry 2 both are
  // already 2.
  if (analog->eParam < entry.eParam) {
    entry.eParam = analog->eParam;
    entry.bLetter = analog->bLetter;
  }
}

void MergeFromDigital(ReportPointTable& table, ReportPoint& analog, int station, int address,
                      int digitalClass) {
  ReportPoint* digital = table.FindMutable(station, digitalClass, address);
  if (digital == nullptr || !digital->configured) return;
  digital->configured = 0;
  // On equal E the analog point keeps its own letter; the digital values win only when strictly
  // smaller.
  if (digital->eParam < analog.eParam) {
    analog.eParam = digital->eParam;
    analog.bLetter = digital->bLetter;
  }
}

}  // namespace

bool ReportPointTable::HasStation(int station) const {
  return station >= 0 && station < kStationCount && stations_[station] != nullptr;
}

// A non-null result can still be an unregistered entry, because a class block holds all its
// addresses at once; the merge helpers therefore test configured as well.
const ReportPoint* ReportPointTable::Find(int station, int pointClass, int address) const {
  if (!ValidSlot(station, pointClass, address) || !stations_[station]) return nullptr;
  const auto& points = stations_[station]->classes[pointClass];
  return points ? &(*points)[address] : nullptr;
}

ReportPoint* ReportPointTable::FindMutable(int station, int pointClass, int address) {
  return const_cast<ReportPoint*>(Find(station, pointClass, address));
}

// Indexes without a range check, so the caller must validate first, as RegisterPoint does with
// ValidSlot.
ReportPoint& ReportPointTable::Entry(int station, int pointClass, int address) {
  auto& slot = stations_[station];
  if (!slot) slot = std::make_unique<Station>();
  auto& points = slot->classes[pointClass];
  if (!points) points = std::make_unique<ClassPoints>();
  return (*points)[address];
}

// H and Y share a class and thus a slot: at the same station and address the later registration
// replaces the earlier.
int ReportClassOf(int memoryType) {
  switch (memoryType) {
    case 'H':
    case 'Y':
      return kClassDigitalSignal;
    case 'C':
      return kClassDigitalCommand;
    case 'A':
      return kClassAnalog;
    case 'D':
      return kClassCounter;
    default:
      return -1;
  }
}

bool RegisterPoint(ReportPointTable& table, std::string_view text, const AddressWords& words,
                   uint32_t gateId) {
  const int pointClass = ReportClassOf(words.memoryType);
  if (pointClass < 0 || !ValidSlot(words.station, pointClass, words.address)) return false;
  // The text length tells the variants of an address apart; it decides below where the E digit
  // stands and whether a letter follows, and BuildRequestForInitSpRes picks its layout by it.
  const std::size_t form = text.size();
  ReportPoint point;
  point.configured = 1;
  point.gateId = gateId;
  point.station = static_cast<uint16_t>(words.station);
  point.address = static_cast<uint8_t>(words.address);
  point.memoryType = words.memoryType;
  point.form = static_cast<uint8_t>(form);
  switch (words.memoryType) {
    case 'A':
      point.eParam = DigitAt(text, 8);
      point.vvvv = static_cast<uint16_t>(NumberAt(text, 11, 4));
      if (form == 19) point.bLetter = CharAt(text, 17);
      break;
    case 'C':
      point.eParam = DigitAt(text, 8);
      if (form == 13) point.bLetter = CharAt(text, 11);
      break;
    case 'D':
      point.eParam = DigitAt(text, 8);
      point.ffff = static_cast<uint16_t>(NumberAt(text, 11, 4));
      point.gg = static_cast<uint16_t>(NumberAt(text, 17, 2));
      if (form == 23) point.bLetter = CharAt(text, 21);
      break;
    default:  // "H", "Y"
      point.eParam = DigitAt(text, form == 10 || form == 14 ? 9 : 8);
      if (form == 13) point.bLetter = CharAt(text, 11);
      if (form == 14) point.bLetter = CharAt(text, 12);
      break;
  }
  ReportPoint& entry = table.Entry(words.station, pointClass, words.address);
  // Must precede the merges, which change the entry in the table and not the local copy.
  entry = point;

  const bool high = words.address >= 40 && words.address <= 55;
  if (!high) return true;
  if (pointClass == kClassDigitalCommand || pointClass == kClassDigitalSignal) {
    MergeIntoAnalog(table, entry, words.station, words.address);
  } else if (pointClass == kClassAnalog) {
    MergeFromDigital(table, entry, words.station, words.address, kClassDigitalSignal);
    MergeFromDigital(table, entry, words.station, words.address, kClassDigitalCommand);
  }
  return true;
}

}  // namespace ey24
