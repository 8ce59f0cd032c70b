#include <algorithm>
#include <cstdio>

#include "ey24/alarm_bits.h"
#include "ey24/driver_library.h"
#include "ey24/message_ids.h"
#include "ey24/numotel.h"
#include "ey24/protocol/numotel_lines.h"
#include "ey24/protocol/requests.h"
#include "ey24/protocol/station_lines.h"
#include "frame/serial_send_str.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey24 {

namespace {

constexpr int kInfo = frame::kClassInfo;
constexpr int kCtsTries = 4000;
constexpr int64_t kCtsStepMs = 60;
// A byte read waits in real steps this long, so that the stop flag and the platform clock are
// looked at while the line is silent.
constexpr uint32_t kReadSliceMs = 50;
// The peer runs in real time: a compressed clock never makes a byte's wait shorter than this.
constexpr int64_t kRealWaitFloorMs = 100;

int Nn(const DriverInstance& instance) { return static_cast<int>(instance.driverNumber); }

bool SendBytes(DriverInstance& instance, std::string_view bytes) {
  return frame::SendStr(instance.com, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// 1 a byte came, 0 the wait ran out or the instance stops, -1 the port failed.
int ReadByte(DriverInstance& instance, platform::SerialPort& port, uint8_t& byte, int64_t deadline,
             int64_t realFloor) {
  for (;;) {
    const long n = port.Read(&byte, 1);
    if (n == 1) return 1;
    if (n < 0) return -1;
    if (instance.stop.load()) return 0;
    if (platform::RemainingMs(deadline) == 0 && platform::RealNowMs() >= realFloor) return 0;
  }
}

void TraceReceived(DriverInstance& instance, const std::string& line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\n\r") == 0)
    instance.com.Trace("RX", line.substr(0, line.size() - 2) + "LFCR");
  else
    instance.com.Trace("RX", line);
}

void SetOnline(DriverInstance& instance, int station, bool on, std::string_view line) {
  if (station < 0 || station >= kStationCount) return;
  NumotelState& n = instance.numotel;
  n.online[station] = on ? 1 : 0;
  n.statusFile.ManagingStationsStatusFile(DescribeStation(line), station, on, Catalogue());
}

}  // namespace

bool Wait_CTS(DriverInstance& instance) {
  for (int i = 0; i < kCtsTries && !instance.stop.load(); ++i) {
    frame::PortPtr port = instance.com.port.Get();
    platform::ModemStatus status;
    if (port && port->GetModemStatus(status) && status.cts) return true;
    platform::SleepMs(kCtsStepMs);
  }
  Catalogue().Report(msg::kWaitCtsFailed, kInfo, Nn(instance));
  if (instance.numotel.linkState.load() == kLinkConnected) {
    Catalogue().Report(msg::kWaitCtsDisconnectingModem, kInfo, Nn(instance));
    const char fs = static_cast<char>(kFs);
    SendBytes(instance, std::string_view(&fs, 1));
  }
  return false;
}

bool SendRequest(DriverInstance& instance, std::string_view text) {
  if (!Wait_CTS(instance)) {
    Catalogue().Report(msg::kSendRequestWaitCtsFailed, kInfo, Nn(instance));
    return false;
  }
  if (instance.alarmWord.Value() & kAlarmNumotelFailure) PauseUnlessStopping(instance, 1000);
  if (!SendBytes(instance, text)) {
    Catalogue().Report(msg::kSendRequestFailed, kInfo, Nn(instance));
    return false;
  }
  return true;
}

ExchangeResult Receive(DriverInstance& instance, std::string& line, int32_t timeoutHundredths) {
  NumotelState& n = instance.numotel;
  line.clear();
  frame::PortPtr port = instance.com.port.Get();
  if (!port) return kExchangeNoAnswer;
  port->SetReadTimeout(kReadSliceMs);
  const int64_t waitMs = static_cast<int64_t>(timeoutHundredths) * 10;
  LineFramer framer;
  for (;;) {
    uint8_t byte = 0;
    const int64_t deadline = platform::DeadlineAfterMs(waitMs);
    const int64_t realFloor = platform::RealNowMs() + std::min(waitMs, kRealWaitFloorMs);
    if (ReadByte(instance, *port, byte, deadline, realFloor) != 1) {
      line = framer.Line();
      return kExchangeNoAnswer;
    }
    const LineFramer::State state = framer.Feed(byte);
    if (state == LineFramer::State::kIncomplete) continue;
    line = framer.Line();
    if (state != LineFramer::State::kLine) {
      TraceReceived(instance, line);
      Catalogue().Report(msg::kReceiveInvalidMessageReceived, kInfo, Nn(instance), line.c_str());
      return kExchangeBadAnswer;
    }
    break;
  }
  n.lastErrorCode = 0;
  n.lastErrorStation = 0;
  if (line[0] == 'E' || line[0] == 'M') {
    const ErrorLine e = AnalyseErrorMsg(line, Catalogue(), Nn(instance));
    if (e.alarmBit != 0) instance.alarmWord.SetBits(e.alarmBit);
    n.lastErrorCode = e.code < 0 ? 0 : e.code;
    n.lastErrorStation = e.station;
    Catalogue().Report(msg::kReceiveErrorMsgReceived, kInfo, Nn(instance), line.c_str());
  }
  if (line[0] != '\n') n.linkState = kLinkConnected;
  TraceReceived(instance, line);
  return kExchangeOk;
}

bool DisconnectNumotel(DriverInstance& instance) {
  if (!Wait_CTS(instance))
    Catalogue().Report(msg::kDisconnectNumotelWaitCtsFailed, kInfo, Nn(instance));
  const char fs = static_cast<char>(kFs);
  if (!SendBytes(instance, std::string_view(&fs, 1))) {
    Catalogue().Report(msg::kDisconnectNumotelFailed, kInfo, Nn(instance));
    return false;
  }
  PauseUnlessStopping(instance, 1000);
  instance.numotel.linkState = kLinkNoConnection;
  return true;
}

void MarkStationOnline(DriverInstance& instance, int station, std::string_view line) {
  if (station < 0 || station >= kStationCount) return;
  SetOnline(instance, station, true, line);
  QibSetPlcCommStatus(instance.clientId, instance.driverNumber, station, 0, 0);
}

void MarkStationFailed(DriverInstance& instance, int station) {
  if (station < 0 || station >= kStationCount) return;
  int32_t status = 0;
  if (QibGetPlcCommStatus(instance.clientId, instance.driverNumber, station, &status) == QIB_OK &&
      status == 0)
    QibSetPlcCommStatus(instance.clientId, instance.driverNumber, station, 0, 1);
  SetOnline(instance, station, false, {});
}

namespace {

// What the incoming call of a remote Numotel needs: who called, then the line dropped.
void IdentifyCaller(DriverInstance& instance) {
  const int nn = Nn(instance);
  if (!SendRequest(instance, kIdentifyRequest)) {
    Catalogue().Report(msg::kDoNumotelReadWriteIdentifyNm2Failed, kInfo, nn);
  } else {
    std::string answer;
    if (Receive(instance, answer, kReadTimeout) != 0) {
      Catalogue().Report(msg::kDoNumotelReadWriteIdentifyNm2FailedToReadResponse, kInfo, nn);
    } else {
      int station = 0;
      if (answer.size() >= 4) std::sscanf(answer.c_str() + 1, "%3d", &station);
      Catalogue().Report(msg::kDoNumotelReadWriteIdentifyNm2CallReceivedFromMn2, kInfo, nn,
                         station);
      if (!SendRequest(instance, kPollRequest))
        Catalogue().Report(msg::kDoNumotelReadWriteIdentifyNm2Failed2, kInfo, nn);
    }
  }
  DisconnectNumotel(instance);
}

bool IsStatusCode(int code) {
  return code == 100 || code == 120 || code == 130 || code == 140 || code == 150;
}

}  // namespace

ExchangeResult DoNumotelReadWrite(DriverInstance& instance, NumotelExchange& x) {
  NumotelState& n = instance.numotel;
  const int nn = Nn(instance);
  std::lock_guard lock(n.exchangeLock);
  const int refused = n.linkError.load();
  if (refused != 0 && x.kind != kKindPoll && x.kind != kKindTimedData && x.kind != kKindTimedIdle) {
    Catalogue().Report(msg::kDoNumotelReadWriteErrorConditionExistsExiting, kInfo, nn);
    return static_cast<ExchangeResult>(refused);
  }

  const bool poll = x.kind == kKindPoll;
  const int rounds = poll ? std::max(1, n.longReceiveRounds) : 1;
  const int32_t timeout = poll ? n.longReceiveTimeout : kReadTimeout;
  ExchangeResult result = kExchangeOk;
  bool complete = false;
  x.response.clear();
  x.responseType = 0;
  for (int attempt = 0; attempt < 3 && !complete && !instance.stop.load(); ++attempt) {
    if (attempt != 0) PauseUnlessStopping(instance, 1000);
    // The attempt number as the messages count it.
    const int a = poll ? attempt : attempt + 1;
    if (!SendRequest(instance, x.request)) {
      Catalogue().Report(msg::kDoNumotelReadWriteSendRequestFailed, kInfo, nn);
      result = kExchangeNoAnswer;
      break;
    }
    bool leave = false;
    for (int round = 0; round < rounds && !complete && !leave;) {
      std::string line;
      const ExchangeResult rc = Receive(instance, line, timeout);
      if (rc != kExchangeOk) {
        Catalogue().Report(poll ? msg::kDoNumotelReadWriteReceiveFailedRetryRc
                                : msg::kDoNumotelReadWriteReceiveFailedRetryRc2,
                           kInfo, nn, attempt + 1, rc);
        result = rc;
        if (instance.stop.load() || (!poll && rc == kExchangeNoAnswer)) leave = true;
        ++round;
        if (!poll) break;
        continue;
      }
      const CheckedResponse checked = CheckResponse(line, Catalogue());
      if (!checked.ok) {
        Catalogue().Report(msg::kDoNumotelReadWriteErrorInvalidMsgReceived, kInfo, nn,
                           line.c_str());
        result = kExchangeBadAnswer;
        ++round;
        if (!poll) break;
        continue;
      }
      result = kExchangeOk;
      x.response = line;
      x.responseType = checked.type;
      x.responseStation = checked.station;
      x.responseAddress = checked.address;
      const int code = n.lastErrorCode.load();
      if (code != 0 && !IsStatusCode(code)) {
        ++round;
        if (!poll) break;
        continue;
      }
      if (checked.type != kTypeSpontaneous) {
        complete = true;
        break;
      }
      // A spontaneous report in place of the answer: the answer is still to come.
      ProcessReceivedData(instance, line, checked.address, checked.station);
      if (a == 1) PauseUnlessStopping(instance, 1000);
      if (instance.stop.load()) leave = true;
    }
    if (leave) break;
  }
  if (!complete && result == kExchangeOk && x.responseType == 0) result = kExchangeNoAnswer;

  if (result != kExchangeOk) {
    Catalogue().Report(msg::kDoNumotelReadWriteFailedRc, kInfo, nn, result);
  } else if (x.responseType == kTypeEmpty) {
    if (n.linkState.load() == kLinkConnected && !n.timedConnectionRunning.load() &&
        n.startUpsRunning.load() == 0 && !n.writeInProgress.load())
      DisconnectNumotel(instance);
    n.linkError = 0;
  } else if (x.responseType == kTypeOther) {
    const int code = n.lastErrorCode.load();
    const int station = n.lastErrorStation.load();
    if (code == 110 || code == 120 || code == 150) {
      Catalogue().Report(msg::kDoNumotelReadWriteStationNotResponding, kInfo, nn, station);
      MarkStationFailed(instance, station);
    }
    const int action = code == 0 ? 0 : GetActionTypeFromErrCode(code, Catalogue());
    switch (action) {
      case kActionLinkDown:
      case kActionStation:
        n.linkError = action;
        result = static_cast<ExchangeResult>(action);
        break;
      case kActionIncomingCall:
        IdentifyCaller(instance);
        n.linkError = kActionIncomingCall;
        result = kExchangeIncomingCall;
        break;
      case kActionStationBack: {
        Catalogue().Report(msg::kDoNumotelReadWriteInfoSubstationNumberIsReconnectedConnected,
                           kInfo, nn, station);
        if (station >= 0 && station < kStationCount) {
          if (!n.online[station].load()) MarkStationOnline(instance, station, x.response);
          StartUpRun run{station, station, n.settings.refresh, n.initSpRes.load(), std::nullopt};
          if (const int err = StartStationStartUp(instance, run); err != 0)
            Catalogue().Report(msg::kDoNumotelReadWriteStartingReadAndInitSeveralStationsThreadErr,
                               kInfo, nn, static_cast<unsigned>(err));
        }
        break;
      }
      default:
        break;
    }
  } else {
    n.linkError = 0;
    instance.alarmWord.Set(0);
    const int station = x.responseStation;
    if (station >= 0 && station < kStationCount &&
        (!n.online[station].load() || IsStationStatusLine(x.response)))
      MarkStationOnline(instance, station, x.response);
  }

  if (result == kExchangeNoAnswer) {
    Catalogue().Report(msg::kDoNumotelReadWriteGeneralCommunicationsFailWithMumotel1, kInfo, nn);
    instance.alarmWord.SetBits(kAlarmNumotelFailure);
  } else if (result == kExchangeOk && (instance.alarmWord.Value() & kAlarmNumotelFailure)) {
    instance.alarmWord.ClearBits(kAlarmNumotelFailure);
  }
  return result;
}

}  // namespace ey24
