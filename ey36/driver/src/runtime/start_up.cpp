/*
 * Puts a DriverInstance into its starting state and later wires its parts together from the
 * configuration. InitInstanceDefaults has to run before the configuration is filled in, because it
 * replaces it; ApplyConfiguration has to run after. The callbacks it installs keep pointers to the
 * instance or its members, so the instance must not move while the link or the commands are in
 * use.
 */
#include <cstring>

#include "ey36/driver_instance.h"
#include "ey36/driver_library.h"
#include "ey36/link/com_link_port.h"
#include "ey36/runtime/runtime.h"
#include "frame/trace_log.h"
#include "platform/clock.h"
#include "platform/local_time.h"
#include "qibcore.h"

namespace ey36 {

namespace {
constexpr int kNoIsland = 0xFFFF;
constexpr std::size_t kGateTextSize = 256;
}  // namespace

void InitInstanceDefaults(DriverInstance& instance) {
  instance.config = InitConfig{};
  instance.historyPeriod = HistoryPeriod{};
  instance.model.currentIsland = kNoIsland;
  instance.novanetFail = false;
  instance.afterPowerFail = false;
  instance.checkRouterMemory = false;
  instance.parseCompleted = false;
  instance.varListsReady = false;
  instance.initialised = false;
}

void ApplyConfiguration(DriverInstance& instance) {
  const InitConfig& config = instance.config;
  instance.model.routelConfiguration = config.routelMode;
  instance.model.incomingCallsOnly = config.incomingCallsOnly;
  for (int routel = 1; routel < kRoutelSlots; ++routel)
    instance.model.routelDefined[routel] = config.routels[routel] != nullptr;
  instance.incomingCall = config.incomingCallsOnly;
  instance.masterDriverNumber = config.masterVpi;

  // The instance owns the port and the link only borrows it, so link.port has to be set again
  // whenever linkPort is replaced.
  instance.linkPort = std::make_unique<ComLinkPort>(instance.com.port);
  TelegramLink& link = instance.link;
  link.port = instance.linkPort.get();
  link.reporter = &Catalogue();
  link.driverNumber = instance.driverNumber;
  link.routelMode = config.routelMode;
  // The callback keeps this pointer by value: a trace log created or exchanged later would not
  // reach the link.
  frame::TraceLog* log = instance.traceLog.get();
  link.trace = [log](const char* direction, std::span<const uint8_t> bytes) {
    frame::TraceWriteDirected(log, direction, [bytes] { return FormatTraceBytes(bytes); });
  };
  frame::ComState* com = &instance.com;
  // Worked out from the current settings at each call, so a change of the line settings takes
  // effect without wiring the link again.
  link.characterNs = [com] {
    return platform::CharacterTimeNs(frame::LineSettingsOf(com->Settings()));
  };

  CommandContext& commands = instance.commands;
  commands.link = &link;
  commands.pcNumber = config.pcNumber;
  commands.island = 1;
  DriverInstance* self = &instance;
  // clientId is read through the instance at the time of the call, not copied here.
  commands.gateExists = [self](const std::string& name) {
    uint32_t id = 0;
    return QibGetGateIdByAddressStr(self->clientId, self->driverNumber, name.c_str(), &id) ==
           QIB_OK;
  };
  commands.readGateText = [self](const std::string& name) -> std::optional<std::string> {
    uint32_t id = 0;
    if (QibGetGateIdByAddressStr(self->clientId, self->driverNumber, name.c_str(), &id) != QIB_OK)
      return std::nullopt;
    // strnlen bounds the result: a text that fills all 256 bytes without a terminator still gives
    // a valid string.
    char text[kGateTextSize] = {};
    if (QibGetGateStr(self->clientId, 0, id, text, sizeof text) != QIB_OK) return std::nullopt;
    return std::string(text, strnlen(text, sizeof text));
  };
  // If the local time cannot be had, the caller gets a zeroed tm, which has day of month 0 and is
  // no real date.
  commands.localNow = [] { return platform::LocalTime(platform::WallNow()).value_or(std::tm{}); };

  instance.statusFile = std::make_unique<frame::StationStatusFile>(instance.profile.stationFile,
                                                                   instance.driverNumber);
}

}  // namespace ey36
