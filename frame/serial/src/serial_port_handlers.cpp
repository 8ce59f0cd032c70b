#include "frame/serial_port_handlers.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace frame {
namespace {

constexpr int kEy36CloseFailed = 20;
constexpr int kEy36ReOpenFailed = 21;
constexpr int kEy36ChangeEntered = 22;
constexpr int kEy36ChangeClosed = 23;
constexpr int kEy36ChangeCloseFailed = 24;
constexpr int kEy36ChangeOpened = 25;
constexpr int kEy36ChangeOpenFailed = 26;
constexpr int kEy36ChangeDone = 27;
constexpr int kEy24CloseFailed = 264;
constexpr int kEy24ReOpenFailed = 265;
constexpr int kEy24ReOpened = 266;
constexpr int kEy24ChangeOpenFailed = 267;

std::string NameOf(const char* field) { return std::string(field, strnlen(field, kPortNameSize)); }

int ChangeVpiParamsEy24(ComState& state, const ComParams& params) {
  if (params.timeout != 0 && params.timeout != -1) state.timeout = params.timeout;
  if (state.port.IsOpen()) CloseCom(state);
  ComSettings settings = state.Settings();
  SetPortName(settings, NameOf(params.portName).c_str());
  if (params.baud != 0) {
    settings.baud = params.baud;
    settings.byteSize = params.byteSize;
    settings.stopBits = params.stopBits;
    settings.parity = params.parity;
  }
  state.SetSettings(settings);
  OpenPortResult opened = OpenPort(settings, state.mapDirectory);
  if (opened.code != kComOk) {
    state.reporter->Report(kEy24ChangeOpenFailed, kClassDebug, state.driverNumber);
    return VPI_NOT_DONE;
  }
  SetReadTimeout(*opened.port, state.timeout);
  state.port.Set(std::move(opened.port));
  return VPI_OK;
}

int ChangeVpiParamsEy36(ComState& state, const ComParams& params) {
  state.reporter->Report(kEy36ChangeEntered, kClassError, state.driverNumber);
  const ComSettings current = state.Settings();
  const std::string name = NameOf(params.portName);
  ComSettings next = current;
  SetPortName(next, name.c_str());
  if (strcasecmp(name.c_str(), "NUL") == 0) {
    next.baud = params.baud;
    next.byteSize = params.byteSize;
    next.stopBits = params.stopBits;
    next.parity = params.parity;
  }
  const std::string currentName = NameOf(current.portName);
  if (name != currentName && state.port.IsOpen()) {
    if (CloseCom(state) != VPI_OK) {
      state.reporter->Report(kEy36ChangeCloseFailed, kClassError, state.driverNumber,
                             currentName.c_str());
    } else {
      state.reporter->Report(kEy36ChangeClosed, kClassError, state.driverNumber,
                             currentName.c_str());
      state.SetName(name.c_str());
    }
  }
  OpenPortResult opened = OpenPort(next, state.mapDirectory);
  if (opened.code != kComOk) {
    state.reporter->Report(kEy36ChangeOpenFailed, kClassInfo, state.driverNumber, name.c_str());
    return VPI_NOT_DONE;
  }
  // A port still held under the same name (the null device opens twice) is released here rather
  // than leaked.
  state.port.Set(std::move(opened.port));
  state.reporter->Report(kEy36ChangeOpened, kClassInfo, state.driverNumber, name.c_str());
  state.SetName(name.c_str());
  state.reporter->Report(kEy36ChangeDone, kClassError, state.driverNumber);
  return VPI_OK;
}

}  // namespace

int CloseCom(ComState& state) {
  PortPtr port = state.port.Get();
  if (!port) return VPI_OK;
  if (ClosePort(*port) != kComOk) {
    if (state.driver == DriverKind::kEy36)
      state.reporter->Report(kEy36CloseFailed, kClassInfo, state.driverNumber, port->Handle());
    else
      state.reporter->Report(kEy24CloseFailed, kClassDebug, state.driverNumber);
    return VPI_NOT_DONE;
  }
  state.port.Set(nullptr);
  return VPI_OK;
}

int ReOpenCom(ComState& state) {
  OpenPortResult opened = OpenPort(state.Settings(), state.mapDirectory);
  if (opened.code != kComOk) {
    state.reporter->Report(
        state.driver == DriverKind::kEy36 ? kEy36ReOpenFailed : kEy24ReOpenFailed, kClassInfo,
        state.driverNumber);
    return VPI_NOT_DONE;
  }
  if (state.driver == DriverKind::kEy36) {
    state.port.Set(std::move(opened.port));
    state.usePort = true;
  } else {
    SetReadTimeout(*opened.port, state.timeout);
    state.port.Set(std::move(opened.port));
    state.reporter->Report(kEy24ReOpened, kClassDebug, state.driverNumber);
  }
  return VPI_OK;
}

int ChangeVpiParams(ComState& state, const ComParams& params) {
  return state.driver == DriverKind::kEy36 ? ChangeVpiParamsEy36(state, params)
                                           : ChangeVpiParamsEy24(state, params);
}

}  // namespace frame
