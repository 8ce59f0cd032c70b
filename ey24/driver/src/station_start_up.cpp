/*
 * Brings stations up: it reads their points in blocks into the host's gates, sets their clocks
 * and, where asked, sends the set-up for spontaneous responses. StartStationStartUp does this on a
 * thread of its own, while UnsolThread calls ReadAndInitSeveralStations directly. For one station
 * the order is point blocks, date, time, then report points, and the return codes decide whether
 * the run goes on, moves to the next station or stops. The instance's startUpsRunning count holds
 * the polling loops back meanwhile. The lock on the report table covers the lookups and not the
 * exchanges, so a slow station does not block other users of the table.
 */
#include <cstring>
#include <optional>
#include <string>

#include "ey24/driver_library.h"
#include "ey24/host_store.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/address.h"
#include "ey24/protocol/requests.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kDebug = frame::kClassDebug;
constexpr int kStartUpStack = 16 * 1024;

// A block of 32 (or one point) read into a buffer of 32-bit elements.
struct BlockBuffer {
  // Holds 128 bytes, enough for 32 values of four bytes; narrower elements are packed from the
  // start, so At32(5) takes bytes 20 to 23, At16(5) bytes 10 and 11, and At8(5) byte 5. The index
  // is not checked, so callers must stay within 0 to 31. Copying with memcpy avoids reading a
  // wider integer through a byte pointer.
  uint8_t bytes[32 * 4] = {};
  int32_t At32(int i) const {
    int32_t v = 0;
    std::memcpy(&v, bytes + 4 * i, 4);
    return v;
  }
  int16_t At16(int i) const {
    int16_t v = 0;
    std::memcpy(&v, bytes + 2 * i, 2);
    return v;
  }
  uint8_t At8(int i) const { return bytes[i]; }
};

// Asks for 32 elements from the given address on, with bit -1 because whole elements are wanted.
// The record only borrows the name and the buffer, so both must live until the call returns. The
// result is DoBlockRead's code, where 0 means the buffer may be used.
int ReadBlock(DriverInstance& instance, int station, char letter, int address, uint32_t selector,
              BlockBuffer& buffer, const std::string& name) {
  GateIoRecord record{};
  record.text = name.c_str();
  record.station = station;
  record.memoryType = letter;
  record.address = address;
  record.bit = -1;
  record.count = 32;
  record.selector = selector;
  record.value = buffer.bytes;
  return DoBlockRead(instance, record);
}

// Tells ReadStations whether a block is worth an exchange, stopping at the first gate found. Both
// ends of the range are included. With bits set, an address also counts when just one of its eight
// bit gates exists.
bool AnyGate(DriverInstance& instance, int station, char letter, int from, int to, bool bits) {
  for (int a = from; a <= to; ++a) {
    if (FindPointGate(instance, station, letter, a, -1)) return true;
    if (bits)
      for (int b = 0; b < 8; ++b)
        if (FindPointGate(instance, station, letter, a, b)) return true;
  }
  return false;
}

// The byte of "H" at an address into its byte, bit, inverted-bit, "C" and "B" gates.
void StoreDigitalByte(DriverInstance& instance, int station, int address, uint8_t byte, bool high) {
  // The low six bits, negated, are the value for the "C" and "B" gates: byte 0xC5 gives 0x05 and
  // so -5, and 0xFF gives -63.
  const int code = -(byte & 0x3F);
  if (auto g = FindPointGate(instance, station, 'H', address, -1))
    CookAndStore(instance, *g, byte, false, PointName(station, 'H', address),
                 high ? msg::kReadStationsQib5CookRc4 : msg::kReadStationsQib5CookRc,
                 high ? msg::kReadStationsQib5PutGateValRc6 : msg::kReadStationsQib5PutGateValRc,
                 kDebug);
  for (int bit = 0; bit < 8; ++bit) {
    const int on = (byte >> bit) & 1;
    if (auto g = FindPointGate(instance, station, 'H', address, bit))
      StoreDirect(instance, *g, on, PointName(station, 'H', address, bit),
                  high ? msg::kReadStationsQib5PutGateValRc7 : msg::kReadStationsQib5PutGateValRc2,
                  kDebug);
    // A "Y" gate mirrors the "H" bit of the same address, so a set bit stores 0 here and a clear
    // one stores 1.
    if (auto g = FindPointGate(instance, station, 'Y', address, bit))
      StoreDirect(instance, *g, on ^ 1, PointName(station, 'Y', address, bit),
                  high ? msg::kReadStationsQib5PutGateValRc8 : msg::kReadStationsQib5PutGateValRc3,
                  kDebug);
  }
  if (auto g = FindPointGate(instance, station, 'C', address, -1))
    CookAndStore(instance, *g, code, false, PointName(station, 'C', address),
                 high ? msg::kReadStationsQib5CookRc5 : msg::kReadStationsQib5CookRc2,
                 high ? msg::kReadStationsQib5PutGateValRc9 : msg::kReadStationsQib5PutGateValRc4,
                 kDebug);
  // "B" gates are filled for the low addresses only. ReadStations reads a "B" block of its own
  // later and stores into the same gates, so the order of the two decides which value stays.
  if (!high)
    if (auto g = FindPointGate(instance, station, 'B', address, -1))
      CookAndStore(instance, *g, code, false, PointName(station, 'B', address),
                   msg::kReadStationsQib5CookRc3, msg::kReadStationsQib5PutGateValRc5, kDebug);
}

// The kind decides which address blocks a station is asked for: low is 0 to 31, high is 40 to 55.
// Kind 'F' has neither, so ReadStations returns 0 for it without an exchange. Kind 0, set when
// communication fails, passes both tests, and a blank, set when the check answer is short, passes
// only the low one.
bool HasLow(uint8_t kind) { return kind != 'F'; }
bool HasHigh(uint8_t kind) {
  return kind != 'F' && kind != 'B' && kind != 'C' && kind != 'H' && kind != 'N' && kind != ' ';
}

}  // namespace

// Decides whether a reset concerns this run. A run without resetsHandled ends on any reset that is
// set. A run started by the reset itself carries the count it is handling: with 3 handled and 3
// requested it goes on although the flag is still set, and the next reset makes the count 4 and
// ends it.
bool EndedByReset(const DriverInstance& instance, const StartUpRun& run) {
  const NumotelState& n = instance.numotel;
  if (!n.reset.load()) return false;
  return !run.resetsHandled || n.resetRequests.load() != *run.resetsHandled;
}

// Counts the thread in before it starts, so that shutdown and a restarted UnsolThread wait for it
// from the first moment; if the start fails the count is taken back here, as no thread will do it.
// The run is copied into the thread, but the instance is held by pointer and must outlive it.
// Returns 0 or the start error.
int StartStationStartUp(DriverInstance& instance, const StartUpRun& run) {
  DriverInstance* self = &instance;
  CountIn(instance, true);
  const int err = instance.numotel.threads.Start(
      [self, run] {
        ReadAndInitSeveralStations(*self, run);
        CountOut(*self, true);
      },
      kStartUpStack);
  if (err != 0) CountOut(instance, true);
  return err;
}

// Works through the stations from first to last, both included. It does no counting in or out
// itself, because UnsolThread calls it on a thread that is already counted.
void ReadAndInitSeveralStations(DriverInstance& instance, const StartUpRun& run) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(msg::kReadAndInitSeveralStationsStarted, kInfo, nn);
  // This is a count and not a flag because several runs may overlap. The polling loops stay idle
  // while it is above 0, so every way out of the station loop has to reach the decrement at the
  // end: use break there, not return.
  ++n.startUpsRunning;
  for (int station = run.first; station <= run.last; ++station) {
    if (instance.stop.load()) {
      Catalogue().Report(msg::kReadAndInitSeveralStationsShutdownExitingThread, kInfo);
      break;
    }
    if (EndedByReset(instance, run)) {
      Catalogue().Report(msg::kReadAndInitSeveralStationsReSettingCommsExitingThread, kInfo);
      break;
    }
    // The range test comes first because the station number is used as an index into hasGates.
    // Stations without gates are skipped, not treated as an error, so a wide range may be
    // requested.
    if (station < 0 || station >= kStationCount || !n.hasGates[station].load()) {
      Catalogue().Report(msg::kReadAndInitSeveralStationsNoTagsDefinedForStation, frame::kClass8,
                         station);
      continue;
    }
    Catalogue().Report(msg::kRefreshingAllTagsFromStation, kInfo, nn, station);
    if (run.readPoints) {
      const int rc = ReadStations(instance, station);
      // Codes 0 and 40 both count as a completed read. Code 10 ends the whole run and leaves
      // linkError as it is, while any other code clears linkError, so that the next station starts
      // afresh, and skips the clock and report set-up of this one.
      if (rc == 0 || rc == 40) {
        Catalogue().Report(msg::kRefreshingAllTagsFromStationCompleted, kInfo, nn, station);
      } else if (rc == 10) {
        Catalogue().Report(msg::kReadAndInitSeveralStationsErrorExistsStoppingThread, kInfo);
        break;
      } else {
        n.linkError = 0;
        continue;
      }
    }

    // One reading of the clock serves both requests, so the date and the time cannot come from
    // different sides of midnight. If it cannot be had, the station keeps its clock and the run
    // goes on.
    const std::optional<std::tm> now = platform::LocalTime(platform::WallNow());
    if (!now) {
      Catalogue().Report(msg::kReadAndInitSeveralStationsCannotGetLocalTime, kDebug, nn);
    } else {
      NumotelExchange date;
      // std::tm counts months from 0 and years from 1900, so tm_mon 0 with tm_year 124 is sent as
      // month 1 of 2024.
      date.request = ClockDateRequest(station, now->tm_mday, now->tm_mon + 1, now->tm_year + 1900);
      date.kind = kKindStation;
      // A failed date or time request is reported and otherwise ignored; the report set-up below
      // does not depend on it.
      if (const int rc = DoNumotelReadWrite(instance, date); rc != 0)
        Catalogue().Report(msg::kAsNReadAndInitSeveralStationsFailedRc, kInfo, nn,
                           static_cast<unsigned>(station), rc);
      NumotelExchange time;
      time.request = ClockTimeRequest(station, now->tm_hour, now->tm_min);
      time.kind = kKindStation;
      if (const int rc = DoNumotelReadWrite(instance, time); rc != 0)
        Catalogue().Report(msg::kAsNReadAndInitSeveralStationsFailedRc2, kInfo, nn,
                           static_cast<unsigned>(station), rc);
    }

    bool hasSlot = false;
    {
      // The report table may not exist at all, and it is shared with other threads, so both the
      // pointer and the station's slot are looked at under the lock.
      std::lock_guard lock(n.pointsLock);
      hasSlot = n.points && n.points->HasStation(station);
    }
    if (!run.programReporting || !hasSlot) continue;
    Catalogue().Report(msg::kInitialzingSpontanResponsesFromStation, kInfo, nn, station);
    // A break below leaves only the address loop; this flag also ends the loop over the classes.
    // After a stop or a reset, the checks at the top of the station loop then end the run.
    bool abort = false;
    for (int pointClass = 0; pointClass < kReportClasses && !abort; ++pointClass) {
      for (int address = 0; address < kReportAddresses; ++address) {
        if (instance.stop.load() || EndedByReset(instance, run)) {
          abort = true;
          break;
        }
        // The lock is held just for this lookup and released before the exchange. InitOneSpRes
        // therefore looks the point up again and copes with its having gone.
        bool configured = false;
        {
          std::lock_guard lock(n.pointsLock);
          const ReportPoint* p = n.points->Find(station, pointClass, address);
          configured = p != nullptr && p->configured;
        }
        if (!configured) continue;
        Catalogue().Report(msg::kCallingInitOneSpResStationItem, frame::kClass8, nn, station,
                           address);
        const int rc = InitOneSpRes(instance, station, pointClass, address);
        Catalogue().Report(msg::kInitOneSpResStationItemReturnedRc, frame::kClass8, nn, station,
                           address, rc);
        if (rc == 10 || rc == 2) {
          Catalogue().Report(msg::kReadAndInitSeveralStationsErrorConditionCommsFailExiting, kInfo,
                             nn);
          abort = true;
          break;
        }
        if (rc == 20) {
          Catalogue().Report(msg::kReadAndInitSeveralStationsErrorContinueWithNextStation, kInfo,
                             nn);
          n.linkError = 0;
          break;
        }
      }
    }
    Catalogue().Report(msg::kInitialzingSpontanResponsesFromStationCompleted, kInfo, nn, station);
  }
  --n.startUpsRunning;
  Catalogue().Report(msg::kReadAndInitSeveralStationsEnded, kInfo, nn);
}

// Reads every block for which the station has gates and stores the elements. The first failing
// block ends the read with its code; gates stored before that keep their new values. A station
// with no matching gates returns 0 without any exchange.
int ReadStations(DriverInstance& instance, int station) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(msg::kReadStationReadingPointsFromStation, kInfo, nn, station);
  const uint8_t kind = n.stationKind[station].load();
  BlockBuffer buffer;
  auto fail = [&](int id, const std::string& name, int rc) {
    Catalogue().Report(id, kDebug, nn, name.c_str(), rc);
    return rc;
  };
  // Builds the block's name for messages and for the record: station 7 with "H40" becomes
  // "007H40".
  auto name = [&](const char* letterAndAddress) {
    char text[16];
    std::snprintf(text, sizeof text, "%03u%s", static_cast<unsigned>(station), letterAndAddress);
    return std::string(text);
  };

  // Digital bytes, then analog values, then counters, each at 00 and at 40.
  for (int high = 0; high < 2; ++high) {
    if (!(high ? HasHigh(kind) : HasLow(kind))) continue;
    const int from = high ? 40 : 0;
    const int to = high ? 55 : 31;
    if (!AnyGate(instance, station, 'H', from, to, true) &&
        !AnyGate(instance, station, 'C', from, to, false) &&
        !(high == 0 && AnyGate(instance, station, 'B', from, to, false)))
      continue;
    const std::string blockName = name(high ? "H40" : "H00");
    if (const int rc = ReadBlock(instance, station, 'H', from, 0, buffer, blockName); rc != 0)
      return fail(high ? msg::kReadStationsDoBlockReadRetVal2 : msg::kReadStationsDoBlockReadRetVal,
                  blockName, rc);
    // The buffer starts at the block's first address, so the index is the address less from:
    // address 47 of the high block is element 7. The high block uses 16 of the 32 elements
    // requested.
    for (int a = from; a <= to; ++a)
      StoreDigitalByte(instance, station, a, buffer.At8(a - from), high);
  }
  for (int high = 0; high < 2; ++high) {
    if (!(high ? HasHigh(kind) : HasLow(kind))) continue;
    const int from = high ? 40 : 0;
    const int to = high ? 55 : 31;
    if (!AnyGate(instance, station, 'A', from, to, false)) continue;
    const std::string blockName = name(high ? "A40" : "A00");
    if (const int rc = ReadBlock(instance, station, 'A', from, 0, buffer, blockName); rc != 0)
      return fail(
          high ? msg::kReadStationsDoBlockReadRetVal4 : msg::kReadStationsDoBlockReadRetVal3,
          blockName, rc);
    for (int a = from; a <= to; ++a)
      if (auto g = FindPointGate(instance, station, 'A', a, -1))
        CookAndStore(
            instance, *g, buffer.At16(a - from), false, PointName(station, 'A', a),
            high ? msg::kReadStationsQib5CookRc7 : msg::kReadStationsQib5CookRc6,
            high ? msg::kReadStationsQib5PutGateValRc11 : msg::kReadStationsQib5PutGateValRc10,
            kDebug);
  }
  for (int high = 0; high < 2; ++high) {
    if (!(high ? HasHigh(kind) : HasLow(kind))) continue;
    const int from = high ? 40 : 0;
    const int to = high ? 55 : 31;
    if (!AnyGate(instance, station, 'D', from, to, false)) continue;
    const std::string blockName = name(high ? "D40" : "D00");
    // Counters take two reads, with selector 0 and then selector 1, into the same buffer. Gates
    // are stored only after both have succeeded, so a failure of the second leaves them untouched.
    int rc = ReadBlock(instance, station, 'D', from, 0, buffer, blockName);
    if (rc == 0) rc = ReadBlock(instance, station, 'D', from, 1, buffer, blockName);
    if (rc != 0)
      return fail(
          high ? msg::kReadStationsDoBlockReadRetVal6 : msg::kReadStationsDoBlockReadRetVal5,
          blockName, rc);
    for (int a = from; a <= to; ++a)
      if (auto g = FindPointGate(instance, station, 'D', a, -1))
        CookAndStore(
            instance, *g, buffer.At32(a - from), true, PointName(station, 'D', a),
            high ? msg::kReadStationsQib5CookRc9 : msg::kReadStationsQib5CookRc8,
            high ? msg::kReadStationsQib5PutGateValRc13 : msg::kReadStationsQib5PutGateValRc12,
            kDebug);
  }
  if (HasLow(kind) && AnyGate(instance, station, 'B', 0, 31, false)) {
    const std::string blockName = name("d00");
    if (const int rc = ReadBlock(instance, station, 'B', 0, 0, buffer, blockName); rc != 0)
      return fail(msg::kReadStationsDoBlockReadRetVal7, blockName, rc);
    // These elements are 32 bits wide and go to the gates directly, without the cooking step used
    // for analog values.
    for (int a = 0; a <= 31; ++a)
      if (auto g = FindPointGate(instance, station, 'B', a, -1))
        StoreDirect(instance, *g, buffer.At32(a), PointName(station, 'B', a),
                    msg::kReadStationsQib5PutGateValRc14, kDebug);
  }
  for (char letter :
       {'l', 'm', 'p', 'q', 't', 'u', 'I', 'e', 'j', 'k', 'n', 'o', 'r', 's', 'w', 'v'}) {
    for (int high = 0; high < 2; ++high) {
      if (!(high ? HasHigh(kind) : HasLow(kind))) continue;
      const int from = high ? 40 : 0;
      const int to = high ? 55 : 31;
      if (!AnyGate(instance, station, letter, from, to, false)) continue;
      // The suffix needs its own terminator because it is passed on as a C string: 'l' in the high
      // block gives "l40".
      char suffix[4] = {letter, high ? '4' : '0', '0', '\0'};
      const std::string blockName = name(suffix);
      if (const int rc = ReadBlock(instance, station, letter, from, 0, buffer, blockName); rc != 0)
        return fail(msg::kReadStationsDoBlockReadRetVal8, blockName, rc);
      for (int a = from; a <= to; ++a)
        if (auto g = FindPointGate(instance, station, letter, a, -1))
          CookAndStore(
              instance, *g, buffer.At16(a - from), false, PointName(station, letter, a),
              high ? msg::kReadStationsQib5CookRc12 : msg::kReadStationsQib5CookRc11,
              high ? msg::kReadStationsQib5PutGateValRc16 : msg::kReadStationsQib5PutGateValRc15,
              kDebug);
    }
  }
  return 0;
}

// Reads a single point and stores it in its gate, and for "H" and "Y" in the bit gates as well.
// False means that the read failed; a point without a gate still gives true.
bool ReadOneAddressPoint(DriverInstance& instance, int station, int letter, int address,
                         int blockLimit, const std::string& text) {
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(msg::kReadOneAddressPointReadingTag, kInfo, nn, text.c_str());
  uint8_t value[4] = {};
  GateIoRecord record{};
  record.text = text.c_str();
  record.station = station;
  record.memoryType = letter;
  record.address = address;
  record.bit = -1;
  record.blockLimit = blockLimit;
  record.count = 1;
  record.value = value;
  if (const int rc = DoBlockRead(instance, record); rc != 0) {
    Catalogue().Report(msg::kReadOneAddressPointDoBlockReadRetVal, kDebug, nn, text.c_str(), rc);
    return false;
  }
  const char l = static_cast<char>(letter);
  // A single 16-bit value stands in bytes 2 and 3 of the four, unlike in a block, where such
  // values are packed from byte 0. NumberOf in the write code expects the same place.
  int16_t v16 = 0;
  std::memcpy(&v16, value + 2, 2);
  int32_t v32 = 0;
  std::memcpy(&v32, value, 4);
  if (l == 'D' || l == 'Z') {
    if (auto g = FindPointGate(instance, station, l, address, -1))
      CookAndStore(instance, *g, v32, true, PointName(station, l, address),
                   msg::kReadOneAddressPointQib5CookRc3, msg::kReadOneAddressPointQib5PutGateValRc5,
                   kDebug);
  } else if (l == 'E' || l == 'H' || l == 'K' || l == 'L' || l == 'Y') {
    // Only the low byte counts for these letters, so the result lies between 0 and 255: a word of
    // -1 becomes 255.
    const int byte = static_cast<uint16_t>(v16) & 0xFF;
    if (auto g = FindPointGate(instance, station, l, address, -1))
      CookAndStore(instance, *g, byte, false, PointName(station, l, address),
                   msg::kReadOneAddressPointQib5CookRc, msg::kReadOneAddressPointQib5PutGateValRc,
                   kDebug);
    if (l == 'H' || l == 'Y')
      for (int bit = 0; bit < 8; ++bit) {
        // The whole-byte "Y" gate gets the byte as read, but its bit gates are inverted: for byte
        // 0x05, "Y" bit 0 stores 0 and bit 1 stores 1.
        const int on = ((byte >> bit) & 1) ^ (l == 'Y' ? 1 : 0);
        if (auto g = FindPointGate(instance, station, l, address, bit))
          StoreDirect(instance, *g, on, PointName(station, l, address, bit),
                      l == 'H' ? msg::kReadOneAddressPointQib5PutGateValRc2
                               : msg::kReadOneAddressPointQib5PutGateValRc3,
                      kDebug);
      }
  } else {
    if (auto g = FindPointGate(instance, station, l, address, -1))
      CookAndStore(instance, *g, v16, false, PointName(station, l, address),
                   msg::kReadOneAddressPointQib5CookRc2, msg::kReadOneAddressPointQib5PutGateValRc4,
                   kDebug);
  }
  return true;
}

// Sends the report set-up for one point. It returns 1 when the point is gone or no request can be
// built, which the caller takes as no reason to stop; otherwise it returns the code of the
// exchange.
int InitOneSpRes(DriverInstance& instance, int station, int pointClass, int address) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  ReportPoint point;
  {
    std::lock_guard lock(n.pointsLock);
    const ReportPoint* p = n.points ? n.points->Find(station, pointClass, address) : nullptr;
    if (p == nullptr) return 1;
    // Works on a copy, since the pointer into the table is good only while the lock is held.
    point = *p;
  }
  QibGateDef def{};
  // The definition is needed just for the name in the message, so a failed lookup does not keep
  // the request from being sent.
  if (QibGetGateDef(instance.clientId, point.gateId, &def) != QIB_OK) {
    Catalogue().Report(msg::kBuildRequestForInitSpResFailedToFindTagId, kInfo, nn,
                       static_cast<int>(point.gateId));
  } else {
    def.name[sizeof def.name - 1] = '\0';
    Catalogue().Report(msg::kEnablingSpontaneousResponseForTag, kInfo, nn, def.name);
  }
  NumotelExchange x;
  x.request = BuildRequestForInitSpRes(point);
  if (x.request.empty()) return 1;
  x.kind = kKindReportSetUp;
  const int rc = DoNumotelReadWrite(instance, x);
  if (rc != 0) Catalogue().Report(msg::kInitOneSpResFailedRc, kInfo, nn, rc);
  return rc;
}

}  // namespace ey24
