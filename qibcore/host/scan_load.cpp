/*
 * Estimates the serial line time that scans need, for drivers whose library name contains "ey36".
 * The slot's settings give the time of one character, each scanned gate adds its bytes and pauses
 * at its own rate, and the sums become a mean read time and a line capacity. Drivers of other
 * libraries or without scanned gates get no entry.
 */
#include "scan_load.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace qibcore {
namespace {

// The EY3600 driver's read of one gate on a router 291 line, in bytes.
constexpr double kReadCommandBytes = 106;
constexpr double kAcknowledgementBytes = 11;
constexpr double kPageReadBytes = 9;
constexpr double kPageAnswerBytes = 51;
// Each further value of a block read adds one group to the answer.
constexpr double kGroupBytes = 5;
constexpr double kAnswerPauseMs = 15;
// Stands in when a slot has baud 0, which would otherwise be a division by zero.
constexpr uint16_t kDefaultBaud = 19200;

bool IsEy36(const std::string& library) {
  std::string lower;
  // The cast is needed because tolower is undefined for negative char values.
  for (char c : library) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("ey36") != std::string::npos;
}

// Bits of one character: start, data, parity, stop.
double CharacterBits(const DriverSlot& slot) {
  const double data = slot.byteSize >= 5 && slot.byteSize <= 8 ? slot.byteSize : 8;
  const double parity = slot.parity != 0 ? 1 : 0;
  // stopBits is a code, not a count: 1 means one and a half bits, 2 means two, and other values
  // count as one. For 8N1 the sum is 1 + 8 + 0 + 1 = 10 bits.
  const double stop = slot.stopBits == 1 ? 1.5 : slot.stopBits == 2 ? 2 : 1;
  return 1 + data + parity + stop;
}

// Uses the same fallbacks as CharacterBits, so the text matches the computed time. A parity code
// above 4 prints as '?' but still costs a bit.
std::string LineText(const DriverSlot& slot, uint16_t baud) {
  static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  const unsigned data = slot.byteSize >= 5 && slot.byteSize <= 8 ? slot.byteSize : 8;
  const char parity = slot.parity < 5 ? kParity[slot.parity] : '?';
  const char* stop = slot.stopBits == 1 ? "1.5" : slot.stopBits == 2 ? "2" : "1";
  char text[48];
  std::snprintf(text, sizeof text, "%u %u%c%s", unsigned(baud), data, parity, stop);
  return text;
}

}  // namespace

std::string ScanLoad::Describe() const {
  char text[400];
  std::snprintf(text, sizeof text,
                "driver %u (%s): %zu scanned gates ask for %.1f reads/s; a read takes %.1f ms of "
                "its %s line (command, acknowledgement, page read, answer and two 15 ms "
                "pauses), so the line carries %.1f reads/s%s",
                unsigned(driverNumber), library.c_str(), scannedGates, readsPerSecond, msPerRead,
                line.c_str(), lineReadsPerSecond,
                Overloaded() ? ": the scan periods need more than the line can carry" : "");
  return text;
}

std::vector<ScanLoad> EstimateScanLoad(const std::vector<DriverSlot>& slots,
                                       const std::vector<GateLine>& gates) {
  std::vector<ScanLoad> loads;
  for (const DriverSlot& slot : slots) {
    if (!IsEy36(slot.library)) continue;
    ScanLoad load;
    load.driverNumber = slot.slot;
    load.library = slot.library;
    const uint16_t baud = slot.baud != 0 ? slot.baud : kDefaultBaud;
    load.line = LineText(slot, baud);
    const double characterMs = CharacterBits(slot) * 1000.0 / baud;
    // Line time of all scans in one second, then of one plain read.
    double busyMsPerSecond = 0;
    for (const GateLine& gate : gates) {
      // Unscanned gates must be skipped here, since the period is a divisor below.
      if (gate.driverNumber != slot.slot || gate.scanPeriodMs == 0) continue;
      // Length 0 counts like 1, which keeps the subtraction from going below zero.
      const double extraGroups = gate.blockLength > 1 ? double(gate.blockLength - 1) : 0;
      const double bytes = kReadCommandBytes + kAcknowledgementBytes + kPageReadBytes +
                           kPageAnswerBytes + extraGroups * kGroupBytes;
      const double perSecond = 1000.0 / gate.scanPeriodMs;
      ++load.scannedGates;
      load.readsPerSecond += perSecond;
      // At 19200 8N1 a character takes about 0.52 ms, so a plain read of 177 bytes takes 92.2 ms
      // plus 30 ms of pauses, 122.2 ms in all. Scanned every 500 ms, one gate adds about 244 ms
      // per second.
      busyMsPerSecond += perSecond * (bytes * characterMs + 2 * kAnswerPauseMs);
    }
    if (load.scannedGates == 0) continue;
    // A mean weighted by how often each gate is read. Overloaded() is therefore true just when the
    // busy time exceeds 1000 ms per second.
    load.msPerRead = busyMsPerSecond / load.readsPerSecond;
    load.lineReadsPerSecond = 1000.0 / load.msPerRead;
    loads.push_back(load);
  }
  return loads;
}

}  // namespace qibcore
