/*
 * Closes, reopens and reconfigures the serial port held in a ComState, and flushes its input at a
 * warm start. The state's PortProfile supplies the messages and the switches that vary the steps
 * between drivers. ReOpenCom and ChangeVpiParams open a port first and hand it to Install only on
 * success, while CloseCom empties the state only once the close has succeeded. Failures are
 * reported and answered with kEntryNotDone.
 */
#include "frame/serial_port_handlers.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace frame {
namespace {

// The length is bounded because a name that fills all kPortNameSize bytes has no terminator.
std::string NameOf(const char* field) { return std::string(field, strnlen(field, kPortNameSize)); }

template <class... Args>
void Report(ComState& state, ProfileMessage message, Args... args) {
  ReportNumbered(*state.reporter, message, state.driverNumber, args...);
}

void Install(ComState& state, PortPtr port) {
  // The timeout goes in before the port is published, so whoever takes the port from the state
  // finds it set.
  if (state.profile.port.openedPortGetsTimeout) SetReadTimeout(*port, state.timeout);
  state.port.Set(std::move(port));
}

}  // namespace

EntryResult CloseCom(ComState& state) {
  PortPtr port = state.port.Get();
  if (!port) return kEntryOk;
  // On failure the port stays in the state, so a later call can try the close again.
  if (ClosePort(*port) != kComOk) {
    Report(state, state.profile.port.closeFailed, port->Handle());
    return kEntryNotDone;
  }
  state.port.Set(nullptr);
  return kEntryOk;
}

EntryResult ReOpenCom(ComState& state) {
  const PortProfile& rules = state.profile.port;
  OpenPortResult opened = OpenPort(state.Settings(), state.mapDirectory);
  if (opened.code != kComOk) {
    Report(state, rules.reOpenFailed);
    return kEntryNotDone;
  }
  Install(state, std::move(opened.port));
  if (rules.reOpenUsesPort) state.usePort = true;
  Report(state, rules.reOpened);
  return kEntryOk;
}

EntryResult ChangeVpiParams(ComState& state, const ComParams& params) {
  const PortProfile& rules = state.profile.port;
  Report(state, rules.changeEntered);
  // 0 and -1 both mean "leave the timeout as it is".
  if (rules.changeTakesTimeout && params.timeout != 0 && params.timeout != -1)
    state.timeout = params.timeout;
  const ComSettings current = state.Settings();
  const std::string name = NameOf(params.portName);
  ComSettings next = current;
  SetPortName(next, name.c_str());
  // Without the null-device rule, baud 0 keeps all four line values: a request with baud 0 and
  // byteSize 7 leaves the byte size alone.
  const bool takesLine =
      rules.changeLineOnlyForNullDevice ? strcasecmp(name.c_str(), "NUL") == 0 : params.baud != 0;
  if (takesLine) {
    next.baud = params.baud;
    next.byteSize = params.byteSize;
    next.stopBits = params.stopBits;
    next.parity = params.parity;
  }
  const std::string currentName = NameOf(current.portName);
  if ((rules.changeAlwaysCloses || name != currentName) && state.port.IsOpen()) {
    // A failed close is only reported; the open below is tried all the same.
    if (CloseCom(state) != kEntryOk) {
      Report(state, rules.changeCloseFailed, currentName.c_str());
    } else {
      Report(state, rules.changeClosed, currentName.c_str());
      if (!rules.changeKeepsSettings) state.SetName(name.c_str());
    }
  }
  // Stored before the open, so that after a failed open ReOpenCom works from the new settings.
  if (rules.changeKeepsSettings) state.SetSettings(next);
  OpenPortResult opened = OpenPort(next, state.mapDirectory);
  if (opened.code != kComOk) {
    Report(state, rules.changeOpenFailed, name.c_str());
    return kEntryNotDone;
  }
  // A port still held under the same name (the null device opens twice) is released here rather
  // than leaked.
  Install(state, std::move(opened.port));
  Report(state, rules.changeOpened, name.c_str());
  if (!rules.changeKeepsSettings) state.SetName(name.c_str());
  Report(state, rules.changeDone);
  return kEntryOk;
}

EntryResult WarmStartCom(ComState& state, const WarmStartParams& params) {
  const PortProfile& rules = state.profile.port;
  Report(state, rules.warmStarted, static_cast<int>(params.station & rules.warmStartStationMask));
  PortPtr port = state.port.Get();
  // Having no port open counts as success.
  if (port && FlushInput(*port) != 0 && rules.warmStartFailsOnFlushError) {
    Report(state, rules.warmStartFlushFailed);
    return kEntryNotDone;
  }
  return kEntryOk;
}

}  // namespace frame
