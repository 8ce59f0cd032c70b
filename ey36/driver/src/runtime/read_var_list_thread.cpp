#include "ey36/message_ids.h"
#include "ey36/read/var_lists.h"
#include "ey36/runtime/runtime.h"
#include "frame/trace_settings_cache.h"
#include "instance_report.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "qibcore.h"
#include "stop_pause.h"

namespace ey36 {

namespace {
constexpr int kCyclesWithoutCount = 1200;
constexpr uint32_t kCycleMs = 1000;
constexpr int64_t kStopPauseMs = 1000;
}  // namespace

void ReadVarListThread(DriverInstance& instance) {
  platform::SetCurrentThreadName("ReadVarListThread");
  instance.running.Enter();
  int cycles = instance.config.maxInitTime * 60;
  if (cycles == 0) {
    uint32_t gates = 0;
    if (QibGetGateCount(instance.clientId, 0, 0, &gates, 0) == QIB_OK) {
      cycles = static_cast<int>(gates * 0.15);
    } else {
      Report(instance, msg::kReadVarListThreadUnableToGetPlcSGate);
      cycles = kCyclesWithoutCount;
    }
  }
  if (cycles < 1) cycles = 1;
  Report(instance, msg::kReadVarListThreadCyclesWaitNumber, cycles);

  for (int cycle = 0; cycle < cycles && !instance.parseCompleted.load(); ++cycle) {
    Report(instance, msg::kReadVarListThreadCurrentCyclesWait, cycle);
    QibMessage message{};
    message.accept = QIB_MSG_PARSE_COMPLETED;
    const bool got = QibWaitMsg(instance.clientId, &message, kCycleMs) == QIB_OK;
    if (got && message.status == QIB_STATUS_PARSE && message.code == QIB_CODE_PARSE_COMPLETED) {
      Report(instance, msg::kReadVarListThreadQibParseCompletedMessageReceived);
      instance.parseCompleted = true;
      break;
    }
    if (Stopping(instance) || (got && message.kind == QIB_MSG_END)) {
      PauseUnlessStopping(instance, kStopPauseMs);
      Report(instance, msg::kShuttingDownReadVarListThread);
      instance.running.Leave();
      return;
    }
  }
  Report(instance, msg::kReadVarListThreadAfterWaitLoopBParseCompleted,
         int(instance.parseCompleted.load()));
  if (!instance.parseCompleted.load()) {
    Report(instance, msg::kCheckIncallsThreadParseNotCompletedAfterTimeEsimated);
    instance.RequestStop();
    instance.running.Leave();
    return;
  }

  Report(instance, msg::kReadVarListThreadBeforeReadinfFile);
  const std::string name = VarListFileName(instance.driverNumber);
  std::optional<std::string> content = frame::ReadWholeFile(frame::ResolveConfigPath(name));
  if (!content) {
    Report(instance, msg::kReadVarListThreadFileNotFound, name.c_str());
    instance.running.Leave();
    return;
  }
  ReadEnv env{Catalogue(), instance.driverNumber};
  FillVarLists(
      env, *content,
      [&instance](const std::string& address) -> std::optional<uint32_t> {
        uint32_t id = 0;
        if (QibGetGateIdByAddressStr(instance.clientId, instance.driverNumber, address.c_str(),
                                     &id) != QIB_OK)
          return std::nullopt;
        return id;
      },
      instance.varLists);
  instance.varListsReady = true;
  instance.running.Leave();
}

}  // namespace ey36
