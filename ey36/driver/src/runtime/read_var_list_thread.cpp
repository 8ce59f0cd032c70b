#include "ey36/read/var_lists.h"
#include "ey36/runtime/runtime.h"
#include "frame/trace_settings_cache.h"
#include "instance_env.h"
#include "platform/clock.h"
#include "qibcore.h"

namespace ey36 {

namespace {
constexpr int kCyclesWithoutCount = 1200;
constexpr uint32_t kCycleMs = 1000;
constexpr int64_t kStopPauseMs = 1000;
}  // namespace

void ReadVarListThread(DriverInstance& instance) {
  instance.running.Enter();
  int cycles = instance.config.maxInitTime * 60;
  if (cycles == 0) {
    uint32_t gates = 0;
    if (QibGetGateCount(instance.clientId, 0, 0, &gates, 0) == QIB_OK) {
      cycles = static_cast<int>(gates * 0.15);
    } else {
      Report(instance, 330);
      cycles = kCyclesWithoutCount;
    }
  }
  if (cycles < 1) cycles = 1;
  Report(instance, 331, cycles);

  for (int cycle = 0; cycle < cycles && !instance.parseCompleted.load(); ++cycle) {
    Report(instance, 332, cycle);
    QibMessage message{};
    message.accept = QIB_MSG_PARSE_COMPLETED;
    const bool got = QibWaitMsg(instance.clientId, &message, kCycleMs) == QIB_OK;
    if (got && message.status == QIB_STATUS_PARSE && message.code == QIB_CODE_PARSE_COMPLETED) {
      Report(instance, 333);
      instance.parseCompleted = true;
      break;
    }
    if (Stopping(instance) || (got && message.kind == QIB_MSG_END)) {
      PauseUnlessStopping(instance, kStopPauseMs);
      Report(instance, 334);
      instance.running.Leave();
      return;
    }
  }
  Report(instance, 335, int(instance.parseCompleted.load()));
  if (!instance.parseCompleted.load()) {
    Report(instance, 336);
    instance.stop = true;
    instance.running.Leave();
    return;
  }

  Report(instance, 337);
  const std::string name = VarListFileName(instance.driverNumber);
  std::optional<std::string> content = frame::ReadWholeFile(frame::ResolveConfigPath(name));
  if (!content) {
    Report(instance, 338, name.c_str());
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
