/*
 * Reads stored history from a station and puts the samples into the host's gates with their own
 * time stamps. History takes the station's request text, turns it into a set of MFA numbers and
 * waits until no other history run is active. ReadHistoryFromMFA then sends the requests for one
 * MFA and gathers the answers, and AnalyseHistory decodes the gathered text and stores it. The
 * running flag, the history counter and the thread count must be given back on each way out that
 * follows their taking.
 */
#include "ey24/protocol/history.h"

#include <cstdio>
#include <string>

#include "ey24/driver_library.h"
#include "ey24/host_store.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kDebug = frame::kClassDebug;
constexpr std::size_t kHistoryBufferSize = 10000;

// The status goes back through the parameter so that the caller can report why no gate was found.
std::optional<uint32_t> GateByText(DriverInstance& instance, const char* text, QibStatus& status) {
  uint32_t id = 0;
  status = QibGetGateIdByAddressStr(instance.clientId, instance.driverNumber, text, &id);
  if (status != QIB_OK) return std::nullopt;
  return id;
}

// An MFA below 28 holds one value per sample, which is converted and stored in a single gate. From
// 28 on a sample holds eight bits, each with its own gate. Nothing is stored when the local time
// or the walk over the buffer gives no result.
void AnalyseHistory(DriverInstance& instance, int station, int mfa, const std::string& buffer) {
  const int nn = static_cast<int>(instance.driverNumber);
  const std::optional<std::tm> now = platform::LocalTime(platform::WallNow());
  if (!now) return;
  const std::optional<HistoryWalk> walk = WalkHistory(buffer, mfa, *now);
  if (!walk) return;
  if (mfa < 28) {
    char name[32];
    // Station 7 gives "007A12HI" for MFA 12 and "007C20HI" for MFA 20.
    std::snprintf(name, sizeof name, mfa < 20 ? "%03dA%02dHI" : "%03dC%02dHI", station, mfa);
    QibStatus status = QIB_OK;
    const std::optional<uint32_t> gate = GateByText(instance, name, status);
    if (!gate) {
      Catalogue().Report(msg::kHistoryAnalyzeCannotFindGateError2, kDebug, nn, name,
                         static_cast<int>(status));
      return;
    }
    for (const HistorySample& sample : walk->samples) {
      if (!sample.valid) continue;
      // The 16-bit value goes into the upper half of the raw word: 5 becomes 0x00050000 and -1
      // becomes 0xFFFF0000. The unsigned casts come first so that no negative number is shifted.
      const uint32_t raw = static_cast<uint32_t>(static_cast<uint16_t>(sample.value)) << 16;
      double eng = 0;
      if (const QibStatus rc = QibCook(instance.clientId, *gate, raw, &eng); rc != QIB_OK) {
        Catalogue().Report(msg::kQibCookFailedTagIdRc, kInfo, nn, static_cast<int>(*gate),
                           static_cast<int>(rc));
        // A failed conversion costs only this sample; the following ones are still tried.
        continue;
      }
      Catalogue().Report(msg::kAnalyseHistoryStoringForTag, kInfo, nn, eng, name);
      QibPutGateVal(instance.clientId, *gate, 2, eng, sample.stamp, 0);
    }
    return;
  }
  // A bit without a gate is reported once and stays empty, and the other bits are still stored.
  // Station 7, MFA 28, bit 3 is looked up as "007H283HI".
  std::optional<uint32_t> bits[8];
  for (int bit = 0; bit < 8; ++bit) {
    char name[32];
    std::snprintf(name, sizeof name, "%03dH%02d%01dHI", station, mfa, bit);
    QibStatus status = QIB_OK;
    bits[bit] = GateByText(instance, name, status);
    if (!bits[bit])
      Catalogue().Report(msg::kHistoryAnalyzeCannotFindGateError, kDebug, nn, name,
                         static_cast<int>(status));
  }
  for (const HistorySample& sample : walk->samples) {
    if (!sample.valid) continue;
    // A sample value of 5 stores 1 in bits 0 and 2 and 0 in the others.
    for (int bit = 0; bit < 8; ++bit)
      if (bits[bit])
        QibPutGateVal(instance.clientId, *bits[bit], 2, (sample.value >> bit) & 1, sample.stamp, 0);
  }
}

}  // namespace

// Returns 0 when done, 1 for an MFA out of range, or the result of the failed exchange. A stop
// also returns 0, so History does not report it as a failure but finds the stop flag itself on its
// next round.
int ReadHistoryFromMFA(DriverInstance& instance, int station, int mfa) {
  const int nn = static_cast<int>(instance.driverNumber);
  if (mfa < kFirstHistoryMfa || mfa > kLastHistoryMfa) {
    Catalogue().Report(msg::kReadHistoryFromMFAFailedStationMfaOutOfRange, kInfo, nn, station, mfa);
    return 1;
  }
  std::string buffer;
  Catalogue().Report(msg::kReadingHistoryFromStationMfaPleaseWait, kInfo, nn, station, mfa);
  const std::vector<std::string> requests = HistoryRequests(station, mfa);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (instance.stop.load()) {
      Catalogue().Report(msg::kReadHistoryFromMFAQibronTerminatedExiting, kInfo, nn);
      return 0;
    }
    NumotelExchange x;
    x.request = requests[i];
    x.kind = kKindHistory;
    if (const int rc = DoNumotelReadWrite(instance, x); rc != 0) {
      Catalogue().Report(msg::kReadHistoryFromMFAFailedStationMfaRc, kInfo, nn, station, mfa, rc);
      return rc;
    }
    if (!IsHistoryAnswer(x.response)) continue;
    // An answer is added whole or not at all: at 9900 characters one of 100 still fits, one of 200
    // does not.
    if (buffer.size() + x.response.size() <= kHistoryBufferSize) buffer += x.response;
    if (i + 1 == requests.size()) {
      Catalogue().Report(msg::kReadingHistoryFromStationMfaCompletedSuccesfully, kInfo, nn, station,
                         mfa);
      AnalyseHistory(instance, station, mfa, buffer);
    }
  }
  return 0;
}

void History(DriverInstance& instance, int station) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  Catalogue().Report(msg::kHistoryRequestToReadFromStation, kInfo, nn, station);
  if (n.linkError.load() == 10) {
    Catalogue().Report(msg::kGeneralErrorDuringReadingOfHistory, kInfo, nn, station);
    return;
  }
  // The text is copied under the lock, so a gate write during the long read neither waits nor
  // changes this run's list.
  std::string text;
  {
    std::lock_guard lock(n.historyLock);
    text = n.historyRequests[static_cast<std::size_t>(station)];
  }
  const std::optional<std::bitset<32>> mfas = ParseMfaList(text);
  if (!mfas) {
    Catalogue().Report(msg::kHistoryStationInvalidMFAsEnteredForHistory, kInfo, nn, station,
                       text.c_str());
    Catalogue().Report(msg::kHistoryThreadExiting, kInfo, nn);
    return;
  }
  // Counted before the wait, so the counter includes runs that are still queued.
  ++n.historyCounter;
  bool expected = false;
  while (!n.historyReadRunning.compare_exchange_weak(expected, true)) {
    // A failed exchange has put true into expected; without this line the next try would succeed
    // while another run holds the flag.
    expected = false;
    if (instance.stop.load()) {
      // This run never got the flag, so it gives back only the counter.
      --n.historyCounter;
      return;
    }
    platform::SleepMs(100);
  }
  Catalogue().Report(msg::kHistoryReadingFromStationIsInProgress, kInfo, nn, station);
  n.linkError = 0;
  CountIn(instance, true);
  for (int mfa = kFirstHistoryMfa; mfa <= kLastHistoryMfa; ++mfa) {
    if (n.reset.load()) {
      Catalogue().Report(msg::kResetCommsHistoryThreadExiting, kInfo, nn);
      // The loop is left with break, not return, so that the counts and the flag below are given
      // back.
      break;
    }
    if (instance.stop.load()) {
      Catalogue().Report(msg::kResetCommsHistoryThreadExiting2, kInfo, nn);
      break;
    }
    // The set has 32 places and test throws beyond them, so kLastHistoryMfa has to stay below 32.
    if (!mfas->test(static_cast<std::size_t>(mfa))) continue;
    if (const int rc = ReadHistoryFromMFA(instance, station, mfa); rc != 0) {
      Catalogue().Report(msg::kFailedToReadHistoryFromStationMfa, kInfo, nn, station, mfa, rc);
      break;
    }
  }
  CountOut(instance, true);
  --n.historyCounter;
  Catalogue().Report(msg::kHistoryCompletedForStation, kInfo, nn, station);
  // Released last, so a waiting run begins only after this one has finished its accounting.
  n.historyReadRunning = false;
}

}  // namespace ey24
