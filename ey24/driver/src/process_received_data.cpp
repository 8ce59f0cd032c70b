#include "ey24/driver_library.h"
#include "ey24/host_store.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/answer_decoding.h"
#include "ey24/protocol/numotel_lines.h"
#include "ey24/protocol/requests.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;

bool AnyPointGate(DriverInstance& instance, int station, int address) {
  for (char letter : {'H', 'Y', 'C', 'B', 'A', 'D'}) {
    if (FindPointGate(instance, station, letter, address, -1)) return true;
    if (letter == 'H' || letter == 'Y')
      for (int bit = 0; bit < 8; ++bit)
        if (FindPointGate(instance, station, letter, address, bit)) return true;
  }
  return false;
}

// Sends a request about the line's point and reads its confirmation: 0 a "U" line for the same
// station and address, 1 another line (in confirmation), 2 not sent, 3 nothing read.
int Confirm(DriverInstance& instance, const std::string& request, int station, int address,
            std::string& confirmation) {
  if (!SendRequest(instance, request)) return 2;
  if (Receive(instance, confirmation, kReadTimeout) != 0) return 3;
  const CheckedResponse c = CheckResponse(confirmation, Catalogue());
  if (c.ok && !confirmation.empty() && confirmation[0] == 'U' && c.station == station &&
      c.address == address)
    return 0;
  return 1;
}

// Message ids of one line length.
struct StoreIds {
  int cookByte, putByte, putBit, putInverted, cookCodeC, putCodeC, cookCodeB, putCodeB;
  int cookAnalog, putAnalog, cookCounter, putCounter;
  int classCookByte;
};

constexpr StoreIds kIds15{msg::kProcessReceivedDataQib5CookRc,
                          msg::kProcessReceivedDataQib5PutGateValRc,
                          msg::kProcessReceivedDataQib5PutGateValRc2,
                          msg::kProcessReceivedDataQib5PutGateValRc3,
                          msg::kProcessReceivedDataQib5CookRc2,
                          msg::kProcessReceivedDataQib5PutGateValRc3,
                          msg::kProcessReceivedDataQib5CookRc3,
                          msg::kProcessReceivedDataQib5PutGateValRc3,
                          0,
                          0,
                          0,
                          0,
                          kInfo};
constexpr StoreIds kIds20{msg::kProcessReceivedDataQib5CookRc4,
                          msg::kProcessReceivedDataQib5PutGateValRc4,
                          msg::kProcessReceivedDataQib5PutGateValRc5,
                          msg::kProcessReceivedDataQib5PutGateValRc6,
                          msg::kPollingAndCheckingSubStQib5CookRc,
                          msg::kPollingAndCheckingSubStQib5PutGateValRc,
                          msg::kPollingAndCheckingSubStQib5CookRc2,
                          msg::kPollingAndCheckingSubStQib5PutGateValRc2,
                          msg::kProcessReceivedDataQib5CookRc5,
                          msg::kProcessReceivedDataQib5PutGateValRc7,
                          0,
                          0,
                          kInfo};
constexpr StoreIds kIds30{msg::kProcessReceivedDataQib5CookRc6,
                          msg::kProcessReceivedDataQib5PutGateValRc8,
                          msg::kProcessReceivedDataQib5PutGateValRc9,
                          msg::kProcessReceivedDataQib5PutGateValRc10,
                          msg::kProcessReceivedDataQib5CookRc7,
                          msg::kProcessReceivedDataQib5PutGateValRc8,
                          msg::kProcessReceivedDataQib5CookRc8,
                          msg::kProcessReceivedDataQib5PutGateValRc8,
                          msg::kProcessReceivedDataQib5CookRc9,
                          msg::kProcessReceivedDataQib5PutGateValRc11,
                          msg::kProcessReceivedDataQib5CookRc10,
                          msg::kProcessReceivedDataQib5PutGateValRc12,
                          kInfo};

void StoreValues(DriverInstance& instance, int station, int address, const SpontaneousValues& v) {
  const StoreIds& ids = v.length == 15 ? kIds15 : (v.length == 20 ? kIds20 : kIds30);
  if (auto gate = FindPointGate(instance, station, 'H', address, -1))
    CookAndStore(instance, *gate, v.byte, false, PointName(station, 'H', address), ids.cookByte,
                 ids.putByte, ids.classCookByte);
  for (int bit = 0; bit < 8; ++bit) {
    const int on = (v.byte >> bit) & 1;
    if (auto gate = FindPointGate(instance, station, 'H', address, bit))
      StoreDirect(instance, *gate, on, PointName(station, 'H', address, bit), ids.putBit, kInfo);
    if (auto gate = FindPointGate(instance, station, 'Y', address, bit))
      StoreDirect(instance, *gate, on ^ 1, PointName(station, 'Y', address, bit), ids.putInverted,
                  kInfo);
  }
  if (auto gate = FindPointGate(instance, station, 'C', address, -1))
    CookAndStore(instance, *gate, v.code, false, PointName(station, 'C', address), ids.cookCodeC,
                 ids.putCodeC, kInfo);
  if (auto gate = FindPointGate(instance, station, 'B', address, -1))
    CookAndStore(instance, *gate, v.code, false, PointName(station, 'B', address), ids.cookCodeB,
                 ids.putCodeB, kInfo);
  if (v.analog)
    if (auto gate = FindPointGate(instance, station, 'A', address, -1))
      CookAndStore(instance, *gate, *v.analog, false, PointName(station, 'A', address),
                   ids.cookAnalog, ids.putAnalog, kInfo);
  if (v.counter)
    if (auto gate = FindPointGate(instance, station, 'D', address, -1))
      CookAndStore(instance, *gate, *v.counter, true, PointName(station, 'D', address),
                   ids.cookCounter, ids.putCounter, kInfo);
}

}  // namespace

void ProcessReceivedData(DriverInstance& instance, const std::string& line, int address,
                         int station) {
  NumotelState& n = instance.numotel;
  const int nn = static_cast<int>(instance.driverNumber);
  if (line.size() >= 2 && line[0] == '\n' && line[1] == '\r') return;
  if (station < 0 || station >= kStationCount) return;

  const bool wasOnline = n.online[station].load() != 0;
  if (!wasOnline || IsStationStatusLine(line)) {
    if (!wasOnline) {
      const StartUpRun run{station, station, true, true, std::nullopt};
      if (const int err = StartStationStartUp(instance, run); err != 0)
        Catalogue().Report(msg::kProcessReceivedDataStartingReadAndInitSeveralStationsThreadErr,
                           kInfo, nn, static_cast<unsigned>(err));
    }
    MarkStationOnline(instance, station, line);
  }

  std::string confirmation;
  if (!AnyPointGate(instance, station, address)) {
    switch (
        Confirm(instance, DisableReportRequest(station, address), station, address, confirmation)) {
      case 2:
        Catalogue().Report(msg::kProcessReceivedDataDisableSpontanResponseFailedStationMfa, kInfo,
                           nn, station, address);
        break;
      case 3:
        Catalogue().Report(msg::kProcessReceivedDataFailedToReadDisableSpontanResponse, kInfo, nn,
                           2);
        break;
      case 1:
        Catalogue().Report(msg::kProcessReceivedDataInvalidDisableSpontanResponseConfirmation,
                           kInfo, nn, confirmation.c_str());
        break;
      default:
        break;
    }
    return;
  }

  // Decode first: a line that does not decode is neither acknowledged twice nor stored.
  std::optional<SpontaneousValues> values = DecodeSpontaneous(line, Catalogue(), nn);
  const bool wantsAck =
      line.size() > 11 ? (static_cast<unsigned char>(line[11]) & 0x02) == 0 : true;
  if (wantsAck) {
    switch (
        Confirm(instance, AcknowledgeRequest(station, address), station, address, confirmation)) {
      case 2:
        Catalogue().Report(msg::kProcessReceivedDataFailedToSendAckToStation, kInfo, nn, station,
                           address);
        break;
      case 3:
        Catalogue().Report(msg::kProcessReceivedDataFailedToReadAckConfirmationRc, kInfo, nn, 2);
        break;
      case 1:
        if (!confirmation.empty() && (confirmation[0] == 'E' || confirmation[0] == 'M')) {
          // Receive analysed it and stored its code and station already.
          MarkStationFailed(instance, station);
        }
        Catalogue().Report(msg::kProcessReceivedDataInvalidAckConfirmation, kInfo, nn,
                           confirmation.c_str());
        break;
      default:
        break;
    }
  }
  if (values) StoreValues(instance, station, address, *values);
}

}  // namespace ey24
